#!/usr/bin/env python3
"""Records what the last release's desktop back end sends and what its service answers, into the
JSON files beside this script (the three-party tests read them as that release's side).

  git worktree add --detach DIR 0556cf0 && cp -a frontend/node_modules DIR/frontend/
  (cd DIR/frontend && npm run build) && cmake -S DIR -B DIR/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DPENNOX_TESTS=OFF \
    && cmake --build DIR/build -j4 --target ostrane-service ostrane-ipc
  scripts/with-test-keyring python3 tests/service/sync/last_release/record.py DIR/build

Run inside a private credential store (scripts/with-test-keyring): the old back end keeps its
key there. The service runs on a port of its own on loopback, with a test clock.
"""
import atexit, json, os, subprocess, sys, tempfile, urllib.request, urllib.error

build = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="pennox-last-release-")
clock_file = os.path.join(work, "clock")
now = 1790000000


def set_clock(t):
    global now
    now = t
    with open(clock_file, "w") as f:
        f.write(str(t))


set_clock(now)
data = os.path.join(work, "service")
service = subprocess.Popen([os.path.join(build, "ostrane-service"), "--listen", "127.0.0.1:0", "--data", data,
                            "--test-clock", clock_file], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
# The service ends with this script, whatever fails.
atexit.register(service.terminate)
line = service.stdout.readline()
base = line.strip().split("listening on ")[1]
subprocess.run([os.path.join(build, "ostrane-service"), "account", "--data", data, "create", "--email",
                "old@example.org", "--username", "old", "--password-stdin"], input="Secret-pass-123\n",
               text=True, check=True, capture_output=True)


def http(method, path, body=None, token=None):
    req = urllib.request.Request(base + path, method=method, data=None if body is None else json.dumps(body).encode())
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req) as r:
            return r.status, dict(r.headers), json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), json.loads(e.read() or b"null")


token = http("POST", "login", {"email": "old@example.org", "password": "Secret-pass-123"})[2]


class Machine:
    """The last release's back end (its ostrane-ipc), one store in a folder of its own."""

    def __init__(self, name):
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, name))
        self.p = subprocess.Popen([os.path.join(build, "ostrane-ipc")], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, env=env)
        self.call("db_initialize", {"userId": "u1", "encryptionKey": ""})
        self.call("init_user", {"data": {"userId": "u1"}})
        self.call("sync_user", {"data": {"userId": "u1", "username": "old", "email": "old@example.org"}})

    def call(self, cmd, args=None):
        self.p.stdin.write(json.dumps({"cmd": cmd, "args": args or {}}) + "\n")
        self.p.stdin.flush()
        out = json.loads(self.p.stdout.readline())
        if "err" in out:
            raise RuntimeError(f"{cmd}: {out['err']}")
        return out["ok"]


def keep(name, value):
    with open(os.path.join(here, name), "w") as f:
        json.dump(value, f, ensure_ascii=False, indent=1, sort_keys=True)
        f.write("\n")


def doc(text):
    return {"type": "doc", "content": [{"type": "paragraph", "content": [{"type": "text", "text": text}]}]}


def answer(status, headers, body):
    # Only what tells the release: the status, the exchange's header when it states one, the body.
    return {"status": status, "syncHeader": headers.get("X-Pennox-Sync"), "body": body}


old = Machine("old")
book = old.call("create_book", {"data": {"title": "Le livre"}})
ch1 = old.call("add_chapter", {"data": {"bookId": book, "title": "Un", "chapterOrder": 1}})
ch2 = old.call("add_chapter", {"data": {"bookId": book, "title": "Deux", "chapterOrder": 2}})
for ch in (ch1, ch2):
    old.call("save_chapter_content", {"data": {"chapterId": ch, "version": 1, "content": doc("Premier jet"), "totalWordCount": 2}})
old.call("create_note", {"data": {"ownerType": "book", "ownerId": book, "title": "Note", "content": "Texte", "tags": []}})
series = old.call("create_series", {"data": {"name": "La série", "description": "", "bookIds": [book]}})
old.call("create_note", {"data": {"ownerType": "series", "ownerId": series, "title": "Note de série", "content": "Texte", "tags": []}})

# An upload, then the summaries the service answers to a refresh.
http("POST", "book/sync/upload", {"book": old.call("upload_book_to_server", {"bookId": book})}, token)
http("POST", "series/sync/upload", {"series": old.call("upload_series_to_server", {"seriesId": series})}, token)
set_clock(now + 60)
synced = {}
for many in ("books", "series"):
    synced[many] = answer(*http("POST", f"{many}/synced?syncVersion=2", {"lastOnlineTimestamp": 0, "deletionCursor": 0, "tombstones": []}, token))
keep("synced_answers.json", {"book": book, "series": series, "chapters": [ch1, ch2], **synced})

# What the release's back end sends for a chapter it deleted (the records of a refresh).
set_clock(now + 60)
old.call("remove_chapter", {"data": {"chapterId": ch2, "bookId": book, "deletedAt": now}})
pending = old.call("get_pending_tombstones", {"all": False})
keep("deletion_records.json", {"book": book, "chapter": ch2, "pending": pending})

# What the release's service hands on of a record today's desktop sends (it holds what the
# deleting machine had seen), to another machine refreshing from before it.
today_record = {"table_name": "book_chapters", "entity_id": ch1, "book_id": book, "deleted_at": now,
                "seen_at": now - 30, "seen_texts": ["1:d0", "1:b0"]}
http("POST", "books/synced?syncVersion=2", {"lastOnlineTimestamp": now - 10, "deletionCursor": now - 10, "tombstones": [today_record]}, token)
set_clock(now + 60)
_, _, passed = http("POST", "books/synced?syncVersion=2", {"lastOnlineTimestamp": 0, "deletionCursor": 0, "tombstones": []}, token)
keep("deletion_passed_on.json", {"sent": today_record, "handedOn": passed.get("tombstones")})

# A series note sent with the bases today's desktop sends: the service's series summary before,
# the note as it keeps it after a later one came with another base.
summary = synced["series"]["body"]["series"][0]
note = summary["notes"][0]["id"]
whole = old.call("sync_series_to_server", {"seriesId": series})
for n in whole["notes"]:
    if (n.get("note_id") if isinstance(n, dict) else None) == note:
        n["content"] = "Texte réécrit ici"
        n["last_update"] = now
put = answer(*http("PATCH", "series/sync/client-to-server?syncVersion=2", {"series": whole, "bases": {note: "a-base-it-ignores"}}, token))
keep("series_note_sent.json", {"note": note, "sent": whole, "answer": put,
                                "kept": http("GET", f"series/sync/download?seriesId={series}", None, token)[2]["notes"]})

service.terminate()
service.wait()
old.p.stdin.close()
old.p.wait()
print("recorded in", here)
