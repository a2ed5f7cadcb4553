#!/usr/bin/python3
"""Writes the rows of dbf_writer_bench with python3-dbf into a dBase III
table (db3) with a memo, for comparison with our writer. python3-dbf caps
numeric fields of db3 tables at 19 digits, so ID, PRICE and AMOUNT are one
narrower than ours.

    dbf_writer_peer.py [rows (1000000)] [output folder (/tmp)]
"""
import datetime, decimal, os, resource, sys, time
import dbf

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
folder = sys.argv[2] if len(sys.argv) > 2 else "/tmp"
path = os.path.join(folder, "dbf_writer_peer.dbf")
table = dbf.Table(path, "ID N(19,0); CODE C(12); NAME C(40); QTY N(11,0); PRICE N(19,4); AMOUNT N(19,4); "
                  "FLAG L; DAY D; STAMP C(19); NOTE M", dbf_type="db3", codepage="cp1252")
table.open(dbf.READ_WRITE)
start = time.monotonic()
for i in range(1, rows + 1):
    amount = decimal.Decimal("%d.%02d" % (i % 100000, i % 100))
    table.append((i, "C%08d" % i, "Customer %d Zoë" % (i * 7919 % 100000), i % 1000, i * 0.25, float(amount),
                  bool(i % 2), datetime.date(2024, i % 12 + 1, i % 28 + 1),
                  "2024-01-01 %02d:%02d:%02d" % (i % 24, i % 60, i % 60), "note %d" % i if i % 10 else ""))
table.close()
seconds = time.monotonic() - start
size = os.path.getsize(path) + os.path.getsize(path[:-4] + ".dbt")
print("rows              %d" % rows)
print("seconds           %.3f" % seconds)
print("rows/s            %.0f" % (rows / seconds))
print("MB/s              %.1f" % (size / seconds / 1048576))
print("peak memory KiB   %d" % resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
os.remove(path)
os.remove(path[:-4] + ".dbt")
