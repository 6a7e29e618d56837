#!/usr/bin/env python3
"""Two harness processes sign in the same new user at the same moment, each saves a book, and a
third process must read both: one key was made, and neither process overwrote the other's.
Usage: key_race.py OSTRANE_IPC [RUNS]   (inside a session with the credential store)"""
import json
import os
import subprocess
import sys
import tempfile

ipc = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50


def lines(*calls):
    return "".join(json.dumps({"cmd": c, "args": a}) + "\n" for c, a in calls).encode()


def answers(out):
    return [json.loads(l) for l in out.decode().splitlines()]


failures = 0
with tempfile.TemporaryDirectory() as home:
    env = dict(os.environ, XDG_DATA_HOME=home)
    for run in range(runs):
        user = f"race-{os.getpid()}-{run}"
        procs = [subprocess.Popen([ipc], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
                 for _ in range(2)]
        feeds = [lines(("init_user", {"data": {"userId": user}}),
                       ("create_book", {"data": {"title": f"Livre {i}"}})) for i in range(2)]
        for p, feed in zip(procs, feeds):
            p.stdin.write(feed)
            p.stdin.flush()
        results = []
        for p in procs:
            out, _ = p.communicate(timeout=120)
            results.append(answers(out))
        acknowledged = {f"Livre {i}" for i, r in enumerate(results) if len(r) == 2 and "ok" in r[1]}
        check = subprocess.run([ipc], input=lines(("init_user", {"data": {"userId": user}}),
                                                  ("get_books", {})),
                               stdout=subprocess.PIPE, env=env, timeout=120)
        got = answers(check.stdout)
        titles = {b["title"] for b in got[1].get("ok", [])} if len(got) == 2 else set()
        if len(acknowledged) != 2 or titles != acknowledged:
            failures += 1
            print(f"run {run}: saved {results}, read back {got}", file=sys.stderr)

print(f"key race: {runs - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
