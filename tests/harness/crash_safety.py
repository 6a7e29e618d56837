#!/usr/bin/env python3
"""Kills the harness with SIGKILL at a random moment during a stream of chapter saves, restarts
it, and checks that the database is intact and that every save it acknowledged reads back.
Usage: crash_safety.py OSTRANE_IPC [RUNS]   (inside a session with the credential store)"""
import json
import os
import random
import select
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ipc = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
rng = random.Random(int(os.environ.get("CRASH_SEED", time.time_ns())))


def call(p, cmd, args):
    p.stdin.write((json.dumps({"cmd": cmd, "args": args}) + "\n").encode())
    p.stdin.flush()


def start(env):
    return subprocess.Popen([ipc], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)


def one_answer(p):
    line = p.stdout.readline()
    if not line:
        raise RuntimeError("the harness ended early")
    return json.loads(line)


def doc(run, n):
    return {"type": "doc", "content": [{"type": "paragraph", "content": [
        {"type": "text", "text": f"run {run} save {n} " + "x" * rng.randrange(1, 4000)}]}]}


failures = 0
with tempfile.TemporaryDirectory() as home:
    env = dict(os.environ, XDG_DATA_HOME=home)
    user = f"crash-{os.getpid()}"
    p = start(env)
    call(p, "init_user", {"data": {"userId": user}})
    call(p, "create_book", {"data": {"title": "Livre"}})
    assert "ok" in one_answer(p)
    book = one_answer(p)["ok"]
    p.stdin.close()
    p.wait()
    acknowledged = {}  # (chapter, version) -> document
    for run in range(runs):
        p = start(env)
        call(p, "init_user", {"data": {"userId": user}})
        if "ok" not in one_answer(p):
            failures += 1
            print(f"run {run}: sign-in failed after a kill", file=sys.stderr)
            p.kill()
            continue
        chapter = None
        call(p, "add_chapter", {"data": [book, f"Chapitre {run}", run + 1, f"ch-{run}"]})
        pending = []  # what was sent, in order, not yet answered
        deadline = time.monotonic() + rng.uniform(0.05, 0.6)
        n = 0
        stdout = p.stdout.fileno()
        buf = b""
        while time.monotonic() < deadline:
            if chapter is not None and len(pending) < 4:
                n += 1
                d = doc(run, n)
                version = rng.choice([2, 3, 4])
                call(p, "save_chapter_content", {"data": {"chapterId": chapter, "version": version,
                                                          "content": d, "totalWordCount": n}})
                pending.append((chapter, version, d))
            ready, _, _ = select.select([stdout], [], [], 0.005)
            if ready:
                chunk = os.read(stdout, 65536)
                if not chunk:
                    break
                buf += chunk
                while b"\n" in buf:
                    line, buf = buf.split(b"\n", 1)
                    answer = json.loads(line)
                    if chapter is None:
                        chapter = f"ch-{run}"
                        if "ok" not in answer:
                            raise RuntimeError(f"add_chapter failed: {answer}")
                        continue
                    ch, version, d = pending.pop(0)
                    if answer.get("ok") is True:
                        acknowledged[(ch, version)] = d
        p.send_signal(signal.SIGKILL)
        p.wait()
        # Every version saved more than once keeps the last acknowledged document, or a later
        # one that was written but whose answer the kill cut off.
        unacked = {}
        for ch, v, d in pending:
            unacked.setdefault((ch, v), []).append(d)
        con = sqlite3.connect(os.path.join(home, "com.ostrane.pennox.desktop",
                                           f"ostrane-local-{user}.db"))
        check = con.execute("PRAGMA integrity_check").fetchone()[0]
        con.close()
        if check != "ok":
            failures += 1
            print(f"run {run}: integrity check says {check}", file=sys.stderr)
            continue
        q = start(env)
        call(q, "init_user", {"data": {"userId": user}})
        one_answer(q)
        for (ch, version), d in acknowledged.items():
            call(q, "get_chapter_content", {"data": {"chapterId": ch, "version": version}})
            got = one_answer(q)
            text = got.get("ok")
            stored = json.loads(text) if isinstance(text, str) else None
            if stored != d and stored not in unacked.get((ch, version), []):
                failures += 1
                want = d["content"][0]["content"][0]["text"][:20]
                print(f"run {run}: {ch} v{version} lost its acknowledged save {want!r}: {got}"[:400],
                      file=sys.stderr)
                break
        q.stdin.close()
        q.wait()
        for key in unacked:
            acknowledged.pop(key, None)  # either document may stand now; the next run re-saves

print(f"crash safety: {runs - failures} passed, {failures} failed "
      f"({len(acknowledged)} acknowledged saves checked)")
sys.exit(1 if failures else 0)
