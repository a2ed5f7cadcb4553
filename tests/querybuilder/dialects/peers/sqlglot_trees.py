#!/usr/bin/python3
"""Hands SQL statements to python3-sqlglot (Debian's) reading one dialect and
compares the trees it gives for an original text and for the text our
dialect wrote from it, after a normaliser for what only spelling changes:
names in any case and quoting, redundant brackets, function names in any
case, join words and variables in any case, JOIN for INNER JOIN, comments (ours drops them).

    /usr/bin/python3 sqlglot_trees.py --read tsql cases.json

cases.json: [{"original": statement, "written": statement}, ...]. Prints
"AT i" before case i, "UNREAD i" for an original sqlglot cannot read,
"REJECTS i <why>" when it reads the original but not ours, "DIFF i" when the
trees differ, and "DONE" last ("NO PEER <why>" alone without sqlglot)."""
import json
import sys


def main():
    args = sys.argv[1:]
    read = args[args.index('--read') + 1]
    try:
        import sqlglot
        from sqlglot import exp
    except ImportError:
        print('NO PEER python3-sqlglot is not installed')
        return

    def fix(n):
        if isinstance(n, exp.Paren):
            return n.this
        if isinstance(n, exp.Identifier):
            return exp.Identifier(this=n.this.lower(), quoted=False)
        if isinstance(n, exp.Anonymous):
            n.set('this', n.this.lower())
        if isinstance(n, exp.Join):
            for k in ('side', 'kind'):
                if isinstance(n.args.get(k), str):
                    n.set(k, n.args[k].upper())
            # INNER JOIN is JOIN.
            if not n.args.get('side') and n.args.get('kind') == 'INNER':
                n.args.pop('kind')
        if isinstance(n, exp.Var):
            n.set('this', n.this.upper())
        n.comments = None
        return n

    def tree(text):
        return repr(sqlglot.parse_one(text, read=read).transform(fix))

    for i, c in enumerate(json.load(open(args[-1], encoding='utf-8'))):
        print('AT', i, flush=True)
        try:
            want = tree(c['original'])
        except Exception:  # noqa: BLE001 - whatever sqlglot cannot read
            print('UNREAD', i)
            continue
        try:
            got = tree(c['written'])
        except Exception as e:  # noqa: BLE001
            print('REJECTS', i, str(e).replace('\n', ' ')[:200])
            continue
        if got != want:
            print('DIFF', i)
    print('DONE')


main()
