#!/usr/bin/env python3
"""Writes the query builder's twelve language files from texts.tsv.

texts.tsv is the one table of every section and key by language. A cell
holds the language's text, "=" for the English text (no translation we can
vouch for yet) or "-" when the file does not hold the key. Each file is
written in the code page its CharSet names, with CR LF line ends.

    python3 make_lng.py [output folder]   (default: this folder)
"""
import csv
import os
import sys

FILES = {
    'en': 'ENGLISH.LNG', 'de': 'GERMAN.LNG', 'es': 'SPANISH.LNG', 'it': 'ITALIAN.LNG',
    'zh': 'CHINESE.LNG', 'cs': 'CZECH.LNG', 'pt_BR': 'PORTUGUESE_BRAZIL.LNG', 'tr': 'TURKISH.LNG',
    'ja': 'JAPANESE.LNG', 'ru': 'RUSSIAN.LNG', 'sv': 'SWEDISH.LNG', 'fr': 'FRENCH.LNG',
}
# Character set name -> (python codec, script named in the file's comment).
CHARSETS = [
    ('ANSI_CHARSET', 'cp1252', 'Western European'),
    ('EASTEUROPE_CHARSET', 'cp1250', 'Central European'),
    ('RUSSIAN_CHARSET', 'cp1251', 'Cyrillic'),
    ('GREEK_CHARSET', 'cp1253', 'Greek'),
    ('TURKISH_CHARSET', 'cp1254', 'Turkish'),
    ('BALTIC_CHARSET', 'cp1257', 'Baltic'),
    ('VIETNAMESE_CHARSET', 'cp1258', 'Vietnamese'),
    ('HEBREW_CHARSET', 'cp1255', 'Hebrew'),
    ('ARABIC_CHARSET', 'cp1256', 'Arabic'),
    ('THAI_CHARSET', 'cp874', 'Thai'),
    ('SHIFTJIS_CHARSET', 'cp932', 'Japanese'),
    ('HANGEUL_CHARSET', 'cp949', 'Korean'),
    ('JOHAB_CHARSET', 'cp1361', 'Korean (Johab)'),
    ('GB2312_CHARSET', 'cp936', 'Chinese (Simplified)'),
    ('CHINESEBIG5_CHARSET', 'cp950', 'Chinese (Traditional)'),
]
CODEC = {name: codec for name, codec, _ in CHARSETS}


def build(table, lang):
    lines = []
    if lang == 'ja':
        lines += ['; Query builder texts in Japanese.',
                  '; Saved in Shift-JIS (code page 932), as CharSet below says.', '']
    sections = []
    for row in table:
        if not sections or sections[-1][0] != row['section']:
            sections.append((row['section'], []))
        sections[-1][1].append(row)
    charset = None
    for name, rows in sections:
        present = [r for r in rows if r[lang] != '-']
        if not present:
            continue
        lines.append('[%s]' % name)
        for r in present:
            text = r['en'] if r[lang] == '=' else r[lang]
            lines.append('%s=%s' % (r['key'], text))
            if name == 'General Settings' and r['key'] == 'CharSet':
                charset = text
        if name == 'General Settings':
            lines.append('; Other character sets and reading orders:')
            for cs, _, script in CHARSETS:
                if cs != charset:
                    lines += ['; %s' % script, ';CharSet=%s' % cs]
            lines += ['; Hebrew and Arabic', ';BiDiMode=BiDiRightToLeft']
        lines.append('')
    return ('\r\n'.join(lines) + '\r\n').encode(CODEC[charset])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else here
    with open(os.path.join(here, 'texts.tsv'), encoding='utf-8', newline='') as f:
        table = list(csv.DictReader(f, delimiter='\t', quoting=csv.QUOTE_NONE))
    for lang, file_name in FILES.items():
        with open(os.path.join(out, file_name), 'wb') as f:
            f.write(build(table, lang))


if __name__ == '__main__':
    main()
