#!/usr/bin/env python3
"""Records the deletion records a desktop of release 4ef25bd sends for a note and a chapter it
rewrote and then deleted (records with `seen_at`, the time of the latest text it held, and no
`seen_texts`), into rewritten_then_deleted.json beside this script.

  git worktree add --detach DIR 4ef25bd && cmake -S DIR -B DIR/build -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DPENNOX_TESTS=OFF && cmake --build DIR/build -j4 --target ostrane-ipc
  scripts/with-test-keyring python3 tests/service/sync/last_release/record-deletions.py DIR/build

Run inside a private credential store (scripts/with-test-keyring): the old back end keeps its
key there. No service is needed: the records are what its refresh would send.
"""
import json, os, subprocess, sys, tempfile, time

build = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="pennox-4ef25bd-")
env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "old"))
p = subprocess.Popen([os.path.join(build, "ostrane-ipc")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     text=True, env=env)


def call(cmd, args=None):
    p.stdin.write(json.dumps({"cmd": cmd, "args": args or {}}) + "\n")
    p.stdin.flush()
    out = json.loads(p.stdout.readline())
    if "err" in out:
        raise RuntimeError(f"{cmd}: {out['err']}")
    return out["ok"]


def doc(text):
    return {"type": "doc", "content": [{"type": "paragraph", "content": [{"type": "text", "text": text}]}]}


call("db_initialize", {"userId": "u1", "encryptionKey": ""})
call("init_user", {"data": {"userId": "u1"}})
call("sync_user", {"data": {"userId": "u1", "username": "old", "email": "old@example.org"}})
book = call("create_book", {"data": {"title": "Le livre"}})
chapter = call("add_chapter", {"data": {"bookId": book, "title": "Un", "chapterOrder": 1}})
call("save_chapter_content", {"data": {"chapterId": chapter, "version": 3, "content": doc("Premier jet"), "totalWordCount": 2}})
note = call("create_note", {"data": {"ownerType": "book", "ownerId": book, "title": "Note", "content": "Texte", "tags": []}})
# Rewritten a little later, then both deleted: each record's seen_at is its rewrite's time.
time.sleep(2)
rewritten_at = int(time.time())
call("save_chapter_content", {"data": {"chapterId": chapter, "version": 3, "content": doc("Réécrit ici"), "totalWordCount": 2}})
call("update_note", {"data": {"noteId": note, "title": "Note", "content": "Réécrite ici", "tags": []}})
time.sleep(2)
deleted_at = int(time.time())
call("delete_note", {"data": {"noteId": note, "bookId": book, "deletedAt": deleted_at}})
call("remove_chapter", {"data": {"chapterId": chapter, "bookId": book, "deletedAt": deleted_at}})
pending = call("get_pending_tombstones", {"all": True})
with open(os.path.join(here, "rewritten_then_deleted.json"), "w") as f:
    json.dump({"book": book, "chapter": chapter, "note": note, "rewrittenAt": rewritten_at, "pending": pending},
              f, ensure_ascii=False, indent=1, sort_keys=True)
    f.write("\n")
p.stdin.close()
p.wait()
print("recorded in", here)
