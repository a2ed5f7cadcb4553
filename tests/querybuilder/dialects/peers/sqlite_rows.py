#!/usr/bin/python3
"""Runs queries with python3's sqlite3 and prints their rows, for the
dialect kit's rows check.

    /usr/bin/python3 sqlite_rows.py DATABASE SETUP.sql queries.json

DATABASE is a file or ":memory:"; SETUP.sql runs first. For query i it
prints "ROWS i n" and n lines, each a row's repr, or "ERROR i <why>" when
SQLite refuses it; "DONE" last."""
import json
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
db.executescript(open(sys.argv[2], encoding='utf-8').read())
for i, sql in enumerate(json.load(open(sys.argv[3], encoding='utf-8'))):
    try:
        rows = db.execute(sql).fetchall()
    except sqlite3.Error as e:
        print('ERROR', i, str(e).replace('\n', ' '))
        continue
    print('ROWS', i, len(rows))
    for row in rows:
        print(repr(tuple(row)))
print('DONE')
