#!/usr/bin/python3
"""Times python3-sqlglot reading one dialect on statement files (those that
mssql_statement_bench --dump writes, or another dialect's), for the figures
side by side.

    /usr/bin/python3 sqlglot_statements.py --read tsql stmt-script-1.sql [...]  (Debian's python3-sqlglot)

Prints MB/s (of this process's CPU time, as the parse benches count theirs)
and the peak memory of this process for each file; a file
sqlglot cannot read whole is reported with the error."""
import argparse
import resource
import time

import sqlglot

arguments = argparse.ArgumentParser()
arguments.add_argument('--read', required=True, help="sqlglot's dialect name: tsql, sqlite, mysql, ...")
arguments.add_argument('files', nargs='+')
options = arguments.parse_args()

for path in options.files:
    text = open(path, encoding='utf-8').read()
    start = time.process_time()
    try:
        trees = sqlglot.parse(text, read=options.read)
        note = '%d statements' % len(trees)
    except Exception as e:  # noqa: BLE001 - any failure is reported, not raised
        note = 'failed: %s' % str(e).splitlines()[0][:80]
    seconds = time.process_time() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
    print('%-28s %8.2f MB/s  peak %5d MB  %s' % (path.rsplit('/', 1)[-1], len(text.encode()) / seconds / 1e6, peak, note))
