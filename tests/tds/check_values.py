#!/usr/bin/python3
"""Checks values the data layer read from the stand-in against wire_db.py.

    check_values.py DUMP TABLE COLUMN...

DUMP holds one line per value read, row by row: the column, the value's kind
(TDbValueKind: null, boolean, integer, float, currency, bcd, datetime,
string, bytes) and its text (TDbValue::AsString, as hexadecimal UTF-8; a
float as "%.17g"). Each is compared with what SQL Server's type makes of the
fixture's value once it is read into the program: dates and times to the
millisecond (a finer fraction cut, never rounded into the next second), the
offset of a datetimeoffset kept as text, char and binary padded, a
sql_variant read with its base type (SqlVariantBaseTypeAlias) as a value of
that type.
"""
import datetime
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.environ.get('TW_FIXTURES_DIR', ''), 'tds'))
import wire_db  # noqa: E402


TYPE_NAMES = {'tinyint', 'smallint', 'int', 'bigint', 'bit', 'decimal', 'numeric', 'money', 'smallmoney', 'real',
              'float', 'datetime', 'smalldatetime', 'date', 'time', 'datetime2', 'datetimeoffset', 'char',
              'varchar', 'nchar', 'nvarchar', 'binary', 'varbinary', 'uniqueidentifier'}


def base_of(sqltype):
    t = sqltype.split(' COLLATE ')[0]
    base = t.split('(')[0]
    args = t[len(base) + 1:-1].split(',') if '(' in t else []
    return base, args


def fixed_places(text, places):
    neg = text.startswith('-')
    whole, _, frac = text.lstrip('-').partition('.')
    frac = (frac + '0' * places)[:places]
    s = whole.lstrip('0') or '0'
    if places:
        s += '.' + frac
    return ('-' if neg and s.strip('0.') else '') + s


def currency(text):
    s = fixed_places(text, 4).rstrip('0').rstrip('.')
    return s


def parse_iso(text):
    """(date or None, seconds of day as a fraction-exact pair (s, 100ns), offset)."""
    offset = None
    if len(text) > 19 and text[-6] in '+-' and text[-3] == ':':
        offset = text[-6:]
        text = text[:-7]
    date = None
    if len(text) >= 10 and text[4] == '-':
        date = datetime.date(int(text[:4]), int(text[5:7]), int(text[8:10]))
        text = text[11:]
    units = 0
    if text:
        hms, _, frac = text.partition('.')
        parts = [int(p) for p in hms.split(':')] + [0]
        units = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 10000000 + int((frac + '0000000')[:7])
    return date, units, offset


def millis_text(date, ms, time_only):
    """TDbValue::AsString of a date-time."""
    if time_only:
        date = datetime.date(1899, 12, 30)
    s = date.isoformat()
    if ms:
        s += ' %02d:%02d:%02d' % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60)
        if ms % 1000:
            s += '.%03d' % (ms % 1000)
    return s


def expected(sqltype, v):
    """(kind, text) the program should hold."""
    if v is None:
        return 'null', ''
    base, args = base_of(sqltype)
    if base in ('tinyint', 'smallint', 'int', 'bigint'):
        return 'integer', str(v)
    if base == 'bit':
        return 'boolean', 'True' if v else 'False'
    if base in ('decimal', 'numeric'):
        return 'bcd', fixed_places(v, int(args[1]))
    if base in ('money', 'smallmoney'):
        return 'currency', currency(v)
    if base == 'real':
        return 'float', repr(struct.unpack('f', struct.pack('f', v))[0])
    if base == 'float':
        return 'float', repr(v)
    if base in ('datetime', 'smalldatetime', 'date', 'time', 'datetime2'):
        date, units, _ = parse_iso(v)
        if base == 'datetime':
            # A three-hundredth of a second, as SQL Server shows it: to the
            # nearest millisecond, which never reaches the next second.
            ticks = (units * 3 + 50000) // 100000
            ms = (ticks * 10 + 1) // 3
        elif base == 'smalldatetime':
            ms = (units + 300000000) // 600000000 * 60000
        else:
            ms = units // 10000  # cut, never rounded into the next second
        return 'datetime', millis_text(date or datetime.date(1899, 12, 30), ms, base == 'time')
    if base == 'datetimeoffset':
        date, units, offset = parse_iso(v)
        s = units // 10000000
        return 'string', '%s %02d:%02d:%02d.%07d %s' % (date.isoformat(), s // 3600, s // 60 % 60, s % 60,
                                                        units % 10000000, offset)
    if base in ('char', 'nchar'):
        return 'string', v.ljust(int(args[0]))
    if base == 'binary':
        return 'bytes', v.ljust(int(args[0]), b'\0').hex()
    if base in ('varbinary', 'image', 'timestamp'):
        return 'bytes', v.hex()
    if base == 'uniqueidentifier':
        return 'string', '{' + v.upper() + '}'
    if base == 'sql_variant':
        head, colon, rest = v.partition(':')
        if not colon or base_of(head)[0] not in TYPE_NAMES:
            return 'string', v
        held = base_of(head)[0]
        if held in ('tinyint', 'smallint', 'int', 'bigint', 'bit'):
            rest = int(rest)
        elif held in ('real', 'float'):
            rest = float(rest)
        return expected(head, rest)
    return 'string', v


def main():
    dump, table, columns = sys.argv[1], sys.argv[2], sys.argv[3:]
    types = dict(wire_db.TABLES[table][1])
    rows = wire_db.TABLES[table][2]
    got = [line.rstrip('\n').split('\t') for line in open(dump, encoding='utf-8')]
    bad = []
    if len(got) != len(rows) * len(columns):
        bad.append('%d values for %d rows of %d columns' % (len(got), len(rows), len(columns)))
    full = [name for name, _ in wire_db.TABLES[table][1]]
    for i, (column, kind, text) in enumerate(got):
        row = rows[i // len(columns)] if i // len(columns) < len(rows) else None
        if row is None or column != columns[i % len(columns)]:
            bad.append('value %d: column %s' % (i, column))
            continue
        want_kind, want = expected(types[column], row[full.index(column)])
        value = text if kind in ('float', 'bytes') else bytes.fromhex(text).decode('utf-8', 'replace')
        if kind == 'float' and want_kind == 'float':
            ok = float(value) == float(want)
        else:
            ok = (kind, value) == (want_kind, want)
        if not ok:
            bad.append('row %d %s (%s): got %s %r, want %s %r' % (row[0], column, types[column], kind, value[:200],
                                                                  want_kind, want[:200]))
    print('\n'.join(bad))
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
