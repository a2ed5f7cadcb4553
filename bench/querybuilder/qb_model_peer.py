#!/usr/bin/python3
"""python3-sqlglot beside qb_model_bench: parses and regenerates the same
SELECT (written by qb_model_bench --sql FILE) and prints the time of one
parse and one regeneration.

    qb_model_peer.py FILE [ROUNDS]
"""
import sys
import time

import sqlglot


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    parse, generate = [], []
    for _ in range(rounds):
        start = time.perf_counter()
        tree = sqlglot.parse_one(text)
        parse.append(time.perf_counter() - start)
        start = time.perf_counter()
        out = tree.sql()
        generate.append(time.perf_counter() - start)
    parse.sort()
    generate.sort()
    print("sqlglot %s: parse %.1f ms, regenerate %.1f ms (median of %d), %.1f KB out"
          % (sqlglot.__version__, parse[len(parse) // 2] * 1e3, generate[len(generate) // 2] * 1e3, rounds,
             len(out) / 1e3))


if __name__ == "__main__":
    main()
