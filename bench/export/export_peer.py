#!/usr/bin/env python3
"""The peer of export_bench --type CSV: the same rows of the same generated
database written by Python's own sqlite3 and csv modules.

    python3 bench/export/export_peer.py /tmp/tw_export_bench_1000000x1.db [out.csv]

Prints rows/s and wall time in the form export_bench uses."""
import csv, os, sqlite3, sys, tempfile, time

db = sys.argv[1]
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(tempfile.gettempdir(), "tw_export_peer.csv")
start = time.perf_counter()
con = sqlite3.connect(db)
rows = 0
with open(out, "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    tables = [r[0] for r in con.execute("select name from sqlite_master where type = 'table' order by name")]
    for t in tables:
        cur = con.execute("select * from " + t)
        w.writerow([d[0] for d in cur.description])
        for row in cur:
            w.writerow(row)
            rows += 1
con.close()
seconds = time.perf_counter() - start
print("python3 csv+sqlite3: %d rows" % rows)
print("wall time      %.3f s" % seconds)
print("rows/s         %.0f" % (rows / seconds))
print("output         %.1f MB" % (os.path.getsize(out) / 1e6))
if len(sys.argv) <= 2:
    os.remove(out)
