#!/usr/bin/python3
"""Hands SQL statements to python3-sqlglot (Debian's) reading one dialect and
compares the trees it gives for an original text and for the text our
dialect wrote from it, after a normaliser for what only spelling changes:
names in any case and quoting, redundant brackets, function names in any
case, join words and variables in any case, JOIN for INNER JOIN, LEFT JOIN
for LEFT OUTER JOIN (and RIGHT, FULL), comments (ours drops them).

    /usr/bin/python3 sqlglot_trees.py --read tsql [--tokens] cases.json

With --tokens it compares the tokens of sqlglot's tokenizer instead, which
reads forms its parser refuses (Oracle's (+), CONNECT BY, MODEL): only
spelling may differ there, keywords and unquoted names in any case, the
optional words AS, OUTER and INNER, and the ';' or '/' that ends a
statement; a bracket added or dropped is a difference.

cases.json: [{"original": statement, "written": statement}, ...]. Prints
"AT i" before case i, "UNREAD i" for an original sqlglot cannot read,
"REJECTS i <why>" when it reads the original but not ours, "DIFF i" when the
trees (or tokens) differ, and "DONE" last ("NO PEER <why>" alone without sqlglot)."""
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
            # INNER JOIN is JOIN, LEFT OUTER JOIN is LEFT JOIN.
            if not n.args.get('side') and n.args.get('kind') == 'INNER':
                n.args.pop('kind')
            if n.args.get('side') and n.args.get('kind') == 'OUTER':
                n.args.pop('kind')
        if isinstance(n, exp.Var):
            n.set('this', n.this.upper())
        n.comments = None
        return n

    def tree(text):
        return repr(sqlglot.parse_one(text, read=read).transform(fix))

    from sqlglot.tokens import TokenType
    tokenizer = sqlglot.Dialect.get_or_raise(read)().tokenizer
    optional = {TokenType.ALIAS, TokenType.OUTER, TokenType.INNER}
    ends = {TokenType.SEMICOLON, TokenType.SLASH}
    exact = {TokenType.STRING, TokenType.IDENTIFIER, TokenType.NATIONAL}

    def tokens(text):
        out = [(t.token_type, t.text if t.token_type in exact else t.text.upper())
               for t in tokenizer.tokenize(text) if t.token_type not in optional]
        while out and out[-1][0] in ends:
            out.pop()
        return out

    read_text = tokens if '--tokens' in args else tree

    for i, c in enumerate(json.load(open(args[-1], encoding='utf-8'))):
        print('AT', i, flush=True)
        try:
            want = read_text(c['original'])
        except Exception:  # noqa: BLE001 - whatever sqlglot cannot read
            print('UNREAD', i)
            continue
        try:
            got = read_text(c['written'])
        except Exception as e:  # noqa: BLE001
            print('REJECTS', i, str(e).replace('\n', ' ')[:200])
            continue
        if got != want:
            print('DIFF', i)
    print('DONE')


main()
