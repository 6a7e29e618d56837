#!/usr/bin/env python3
"""What one author's large book costs the writing service in memory.

Builds a serial through the service's own routes (CHAPTERS chapters of WORDS words each), starts
the service again on its folder, then downloads the whole book as the window does (the download,
then server-to-client with every row listed, as a machine that holds none of it compares) and
exports it in each format, reading the service's resident memory (VmRSS, and RssAnon: what it
allocated) before, at its peak during each request, and after; each peak is also given as a
multiple of the answer's size. Run by hand against a release build:

    bench/service_memory.py build/ostrane-service [--chapters 2000] [--words 1000] [--versions 1]
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Service:
    def __init__(self, program, data):
        self.program, self.data = program, data
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([self.program, "--listen", "127.0.0.1:0", "--data", self.data],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on http://127.0.0.1:"):
            sys.exit(f"the service did not start: {line!r}")
        self.base = line.split()[-1].rstrip("/") + "/"

    def stop(self):
        self.proc.terminate()
        self.proc.wait()

    def mb(self, key):
        return status_kb(self.proc.pid, key) / 1024

    def call(self, method, path, body=None, token=""):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(req, timeout=600) as r:
            return r.read()

    def peak_during(self, fn):
        """fn's result, and the largest resident and anonymous memory seen while it ran."""
        peak = {"VmRSS": 0, "RssAnon": 0}
        done = threading.Event()

        def sample():
            while not done.is_set():
                for k in peak:
                    peak[k] = max(peak[k], self.mb(k))
                time.sleep(0.01)

        t = threading.Thread(target=sample)
        t.start()
        try:
            out = fn()
        finally:
            done.set()
            t.join()
        return out, peak


WORDS = ("la mer montait sur la grève et le phare veillait encore quand Maëlle revint du port avec "
         "les filets lourds de sel les voix des marins se perdaient dans le vent du soir").split()


# Each array of a complete book and the key of its rows' ids, as the comparison record names them.
ROW_IDS = {"actSummaries": "act_sum_id", "chapters": "chapter_id", "chapterContents": "content_id",
           "chapterInfos": "chapter_info_id", "characters": "character_id",
           "characterAttributes": "attr_id", "incidents": "incident_id", "issues": "issue_id",
           "locations": "loc_id", "plotPoints": "plot_point_id", "worlds": "world_id",
           "worldElements": "element_id", "locationElements": "element_id",
           "locationSubElements": "sub_element_id", "spells": "spell_id", "spellTags": "tag_id",
           "notes": "note_id", "noteTags": "tag_id"}


def listing_all(book_id, whole):
    """The comparison record of a machine that holds none of the book: every row listed."""
    out = {"id": book_id}
    for array, key in ROW_IDS.items():
        out[array] = [row[key] for row in whole.get(array, [])]
    for one in ("guideLine", "aiGuideLine", "bookTools"):
        out[one] = bool(whole.get(one))
    return out


def chapter_doc(rng, words):
    paragraphs, left = [], words
    while left > 0:
        n = min(left, rng.randint(40, 120))
        text = " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."
        paragraphs.append({"type": "paragraph", "content": [{"type": "text", "text": text}]})
        left -= n
    return {"type": "doc", "content": paragraphs}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("program")
    ap.add_argument("--chapters", type=int, default=2000)
    ap.add_argument("--words", type=int, default=1000)
    ap.add_argument("--versions", type=int, default=1, help="versions of each chapter's text (2, 3, ...)")
    args = ap.parse_args()
    data = tempfile.mkdtemp(prefix="pennox-memory-")
    try:
        subprocess.run([args.program, "account", "--data", data, "create", "--email", "bench@example.org",
                        "--username", "bench", "--password-stdin"],
                       input="correct horse 1\n", text=True, check=True, capture_output=True)
        s = Service(args.program, data)
        s.start()
        token = json.loads(s.call("POST", "login", {"email": "bench@example.org", "password": "correct horse 1"}))
        book = json.loads(s.call("POST", "book/add?lang=en", {"title": "Le Feuilleton", "subTitle": "", "serie": 0}, token))
        rng = random.Random(7)
        t0 = time.time()
        for i in range(args.chapters):
            ch = json.loads(s.call("POST", "chapter/add?lang=en",
                                   {"bookId": book, "chapterOrder": i + 1, "title": f"Chapitre {i + 1}"}, token))
            for v in range(2, 2 + args.versions):
                s.call("POST", "chapter/content?lang=en",
                       {"chapterId": ch, "version": v, "content": chapter_doc(rng, args.words),
                        "totalWordCount": args.words}, token)
        print(f"built {args.chapters} chapters of {args.words} words in {time.time() - t0:.0f} s")
        s.stop()

        s.start()
        rows = [("started", s.mb("VmRSS"), s.mb("RssAnon"), None, None, None)]
        s.call("GET", "books?lang=en", token=token)
        started_anon = s.mb("RssAnon")
        t0 = time.time()
        whole, peak = s.peak_during(lambda: s.call("GET", f"book/sync/download?bookId={book}&lang=en", token=token))
        secs = time.time() - t0
        base = s.mb("RssAnon")
        rows.append((f"download ({len(whole) / 1e6:.1f} MB)", s.mb("VmRSS"), s.mb("RssAnon"),
                     peak["VmRSS"], peak["RssAnon"], secs))
        ratios = [("download", peak["RssAnon"], started_anon, len(whole))]
        listing = {"bookToSync": listing_all(book, json.loads(whole))}
        t0 = time.time()
        rows_out, peak = s.peak_during(
            lambda: s.call("POST", "book/sync/server-to-client?lang=en", listing, token=token))
        rows.append((f"server-to-client ({len(rows_out) / 1e6:.1f} MB)", s.mb("VmRSS"),
                     s.mb("RssAnon"), peak["VmRSS"], peak["RssAnon"], time.time() - t0))
        ratios.append(("server-to-client", peak["RssAnon"], base, len(rows_out)))
        for fmt in ("docx", "epub", "pdf"):
            t0 = time.time()
            out, peak = s.peak_during(lambda: s.call("POST", "book/export?lang=en", {"bookId": book, "format": fmt}, token))
            rows.append((f"export {fmt} ({len(out) / 1e6:.1f} MB)", s.mb("VmRSS"), s.mb("RssAnon"),
                         peak["VmRSS"], peak["RssAnon"], time.time() - t0))
        s.stop()
        print(f"{'step':28} {'RSS after':>10} {'anon after':>10} {'RSS peak':>9} {'anon peak':>10} {'time':>7}")
        for name, rss, anon, prss, panon, secs in rows:
            f = lambda v: f"{v:9.0f}M" if v is not None else " " * 10
            print(f"{name:28} {f(rss)} {f(anon)} {f(prss)} {f(panon)} {(f'{secs:6.1f}s' if secs else ''):>7}")
        # What the service had allocated at the request's peak, over the answer it sent: in all,
        # and above what it held before the request.
        for name, peak_mb, before_mb, size in ratios:
            print(f"{name}: anonymous peak {peak_mb * 2**20 / size:.2f} x the answer, "
                  f"{(peak_mb - before_mb) * 2**20 / size:.2f} x above the memory before it")
    finally:
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
