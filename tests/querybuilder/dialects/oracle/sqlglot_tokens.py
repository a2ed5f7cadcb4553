#!/usr/bin/python3
"""Hands SQL statements to python3-sqlglot's tokenizer (Debian's) for one
dialect and compares the tokens of an original text with those of the text
our dialect wrote from it. The tokenizer reads the forms sqlglot's parser
refuses (the outer-join mark, CONNECT BY, partitions, samples, MODEL), so
this shows a word, name, literal or operator lost or changed anywhere.
Only spelling may differ: keywords and unquoted names in any case (Oracle
folds them), the optional words AS, OUTER and INNER, and the ';' or '/' that
ends a statement. A bracket added or dropped is a difference: the corpus's
<peer>.differs lists where ours are redundant.

    /usr/bin/python3 sqlglot_tokens.py --read oracle cases.json

cases.json: [{"original": statement, "written": statement}, ...]. Prints
the kit's peer protocol: "AT i" before case i, "UNREAD i" for an original
the tokenizer cannot read, "REJECTS i <why>" when it reads the original but
not ours, "DIFF i <first difference>" when the tokens differ, and "DONE"
last ("NO PEER <why>" alone without sqlglot)."""
import json
import sys


def main():
    args = sys.argv[1:]
    read = args[args.index('--read') + 1]
    try:
        from sqlglot.dialects.dialect import Dialect
        from sqlglot.tokens import TokenType
    except ImportError:
        print('NO PEER python3-sqlglot is not installed')
        return
    tokenizer = Dialect.get_or_raise(read)().tokenizer
    optional = {TokenType.ALIAS, TokenType.OUTER, TokenType.INNER}
    ends = {TokenType.SEMICOLON, TokenType.SLASH}
    exact = {TokenType.STRING, TokenType.IDENTIFIER, TokenType.NATIONAL}

    def tokens(text):
        out = [(t.token_type.name, t.text if t.token_type in exact else t.text.upper())
               for t in tokenizer.tokenize(text) if t.token_type not in optional]
        while out and TokenType[out[-1][0]] in ends:
            out.pop()
        return out

    def first_difference(a, b):
        for k, (x, y) in enumerate(zip(a, b)):
            if x != y:
                return 'token %d: %s against %s' % (k, x, y)
        return 'lengths %d and %d' % (len(a), len(b))

    for i, c in enumerate(json.load(open(args[-1], encoding='utf-8'))):
        print('AT', i, flush=True)
        try:
            want = tokens(c['original'])
        except Exception:  # noqa: BLE001 - whatever the tokenizer cannot read
            print('UNREAD', i)
            continue
        try:
            got = tokens(c['written'])
        except Exception as e:  # noqa: BLE001
            print('REJECTS', i, str(e).replace('\n', ' ')[:200])
            continue
        if got != want:
            print('DIFF', i, first_difference(want, got))
    print('DONE')


main()
