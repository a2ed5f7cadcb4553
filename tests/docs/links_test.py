#!/usr/bin/python3
"""Every relative link of README.md and the pages under docs/ leads to a file or folder
of the tree, and every picture it shows is a PNG file.

    links_test.py SOURCE_DIR
"""
import os
import re
import sys

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')


def main():
    source = os.path.abspath(sys.argv[1])
    pages = [os.path.join(source, 'README.md')]
    docs = os.path.join(source, 'docs')
    pages += sorted(os.path.join(folder, name) for folder, _, names in os.walk(docs)
                    for name in names if name.endswith('.md'))
    broken = []
    count = 0
    for page in pages:
        with open(page, encoding='utf-8') as f:
            text = f.read()
        # Links inside code blocks and code spans are not links.
        text = re.sub(r'```.*?```', '', text, flags=re.S)
        text = re.sub(r'(?m)^    .*$', '', text)
        text = re.sub(r'`[^`\n]*`', '', text)
        for match in LINK.finditer(text):
            target = match.group(1)
            if re.match(r'[a-z]+:', target) or target.startswith('#'):
                continue
            count += 1
            path = os.path.normpath(os.path.join(os.path.dirname(page), target.split('#')[0]))
            where = os.path.relpath(page, source)
            if not path.startswith(source + os.sep):
                broken.append('%s: %s leads out of the tree' % (where, target))
            elif not os.path.exists(path):
                broken.append('%s: %s leads nowhere' % (where, target))
            elif match.group(0).startswith('!'):
                with open(path, 'rb') as f:
                    if f.read(8) != b'\x89PNG\r\n\x1a\n':
                        broken.append('%s: %s is not a PNG picture' % (where, target))
    if broken:
        print('\n'.join(broken), file=sys.stderr)
        sys.exit(1)
    if count == 0:
        print('no relative links found', file=sys.stderr)
        sys.exit(1)
    print('%d relative links lead to files' % count)


if __name__ == '__main__':
    main()
