#!/usr/bin/python3
"""Reads back what the wizard exported from the SQL Server stand-in.

    wire_check.py FORMAT FOLDER

FOLDER holds the files of one export type (csv, txt, xls, xml, mdb, dbf,
rtf, doc, odt, ods, docx, xlsx, html, blob; rtf and doc also as the .docx
LibreOffice made of them, in FOLDER/docx). Each file is read with an
independent reader and every value compared with the fixture
(tests/fixtures/tds/wire_db.py) as the format shows it, under the data
formats the walk sets: dates "yyyy-mm-dd", times "hh:nn:ss.zzz", date-times
"yyyy-mm-dd hh:nn:ss.zzz", decimal point ".", no digit grouping, NULL as
"NULL", Booleans "true" and "false". What each format does with a type is
the Part's of its writer:

- text of numbers: integers in full; exact numbers (decimal, money) in full
  without trailing zeros; floats with 15 significant digits (Delphi's
  FloatToStr, "-1.5E300"), a real as the fewest digits that give its 4-byte
  float back ("-1048576.2" for -1048576.25), also in the Office documents,
  which print currency with two to four places ("#,###,##0.00##") and exact
  numbers in full; XLS and XLSX cells, and Access doubles, hold a real as the
  double of those digits;
- dates and times to the millisecond, as the data layer reads them; a
  datetimeoffset as its text with seven fraction digits;
- a sql_variant as a column of the type it holds (a DBF memo keeps the
  value's own text);
- a null memo (nvarchar(max), text, ntext, xml) is written empty in the flat
  formats, other nulls as "NULL";
- bytes: raw in CSV, base64 in XML, files of their own as BLOB files, "ERROR"
  in XLS cells; the document formats (txt, html, rtf, doc, docx, odt, ods,
  xlsx) write bytes as text, which holds no value to compare, so there the
  byte columns are not read;
- XLS and XLSX cells hold numbers as doubles (a decimal as its nearest
  double; what loses digits there is said in the object's result, which the
  walk does not read) and dates as date cells (XLS:
  text in the user's short date format unless a date format is chosen; the
  walk leaves XLS dates alone, so its date cells are not read); a date
  before 1900, which has no date cell, is a text with every part of it in
  the locale's order and forms (the time to the second, the thousandths the
  format shows, none at midnight); a text over
  65535 characters is "ERROR" in XLS, and XLSX refuses the object;
- DBF keeps no fraction of a second, no character outside code page 1252
  ("?"), and refuses decimal(38) (the walk leaves those columns out); the
  walk writes FoxPro tables, whose memos keep bytes whole (a dBase III memo
  ends at 0x1A, so such a value fails its object there); Access
  holds dates from the year 100 and no sql_variant (refused), a decimal of
  up to 28 digits exactly (wider ones as doubles), and mdbtools shows each
  UTF-16 unit beyond the Basic Multilingual Plane as "?".
Prints every difference and exits 1 when there is one.
"""
import base64
import csv
import datetime
import decimal
import io
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

FIXTURES = os.environ['TW_FIXTURES_DIR']
sys.path.insert(0, os.path.join(FIXTURES, 'tds'))
sys.path.insert(0, os.path.join(FIXTURES, '..', 'tds'))
import wire_db  # noqa: E402
import check_values  # noqa: E402  (tests/tds: the data layer's reading)

decimal.getcontext().prec = 400
TYPES = dict(wire_db.TYPES)
TYPES.update(dict(wire_db.TABLES['big'][1]))
MEMOS = ('nvarchar(max)', 'text', 'ntext', 'xml')
BYTES = ('binary', 'varbinary', 'image', 'timestamp')


def base(sqltype):
    return check_values.base_of(sqltype)[0]


def is_bytes(column):
    return base(TYPES[column]) in BYTES


def rows_of(table, columns, where=None):
    """The fixture's rows of these columns (dicts by name)."""
    names = [n for n, _ in wire_db.TABLES[table][1]]
    out = []
    for row in wire_db.TABLES[table][2]:
        d = dict(zip(names, row))
        if where is None or where(d):
            out.append([d[c] for c in columns])
    return out


VIEW = [n for n, _ in wire_db.VIEWS['type_view'][2]]
QUERY = ['id', 'c_nvarchar', 'c_numeric', 'c_dt2']
OBJECTS = {
    # object: (file stem, columns, rows)
    'types': ('dbo.types', [n for n, _ in wire_db.TYPES], rows_of('types', [n for n, _ in wire_db.TYPES])),
    'type_view': ('dbo.type_view', VIEW, rows_of('types', VIEW)),
    'query': ('Query 1', QUERY, rows_of('types', QUERY, lambda d: d['id'] != 2)),
    'big': ('dbo.big', ['id', 'body', 'data'], rows_of('big', ['id', 'body', 'data'])),
}


def exact_text(text):
    d = decimal.Decimal(text)
    s = format(d, 'f')
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def shown_real(x):
    """A real as the server shows it: the double of the fewest digits that
    give its 4-byte float back."""
    f = struct.unpack('f', struct.pack('f', x))[0]
    for digits in range(1, 10):
        text = '%.*e' % (digits - 1, f)
        if struct.unpack('f', struct.pack('f', float(text)))[0] == f:
            return float(text)
    return f


def g15(x):
    """Delphi's FloatToStr: 15 significant digits, "E" and no "+" or leading
    zeros in the exponent."""
    s = '%.15G' % x
    if 'E' in s:
        mant, exp = s.split('E')
        if '.' in mant:
            mant = mant.rstrip('0').rstrip('.')
        s = mant + 'E' + str(int(exp))
    elif '.' in s:
        s = s.rstrip('0').rstrip('.')
    return s


def canonical(sqltype, v):
    """The data layer's reading (TDbValue::AsString) of the fixture value."""
    return check_values.expected(sqltype, v)


def millis(sqltype, v):
    """(date or None, milliseconds of the day) as the data layer holds it."""
    kind, text = canonical(sqltype, v)
    if ' ' in text:
        d, t = text.split(' ')
    elif ':' in text:
        d, t = None, text
    else:
        d, t = text, '00:00:00'
    hms, _, ms = t.partition('.')
    h, m, s = (int(x) for x in hms.split(':'))
    date = None if base(sqltype) == 'time' else datetime.date.fromisoformat(d)
    return date, ((h * 60 + m) * 60 + s) * 1000 + int((ms + '000')[:3])


def held(sqltype, v):
    """A sql_variant value that names its base type as (that type, the value
    as the fixture writes one of it); anything else as it is."""
    if base(sqltype) != 'sql_variant' or v is None:
        return sqltype, v
    head, colon, rest = v.partition(':')
    b = base(head)
    if not colon or b not in check_values.TYPE_NAMES:
        return sqltype, v
    if b in ('tinyint', 'smallint', 'int', 'bigint', 'bit'):
        return head, int(rest)
    if b in ('real', 'float'):
        return head, float(rest)
    return head, rest


def text_value(fmt, sqltype, v):
    """A value as the text writers print it; None for a cell not compared."""
    held_type, held_value = held(sqltype, v)
    if held_type != sqltype:
        # Written as a column of its type, with the run's formats; a DBF memo
        # holds the value's own text.
        if fmt == 'dbf':
            return canonical(sqltype, v)[1]
        return text_value(fmt, held_type, held_value)
    b = base(sqltype)
    if v is None:
        if fmt in ('rtf', 'doc') or (sqltype in MEMOS and fmt in ('csv', 'txt', 'html')):
            return ''
        return 'NULL'
    if b in BYTES:
        return v if fmt == 'csv' else None
    kind, text = canonical(sqltype, v)
    if b in ('decimal', 'numeric'):
        return exact_text(v)
    if b in ('money', 'smallmoney'):
        if fmt in ('docx', 'odt', 'ods'):
            # Every place money holds, two at least.
            d = decimal.Decimal(v).normalize()
            return format(d.quantize(decimal.Decimal('0.01')) if -d.as_tuple().exponent < 2 else d, 'f')
        return exact_text(v)
    if b == 'real':
        return g15(shown_real(float(text)))
    if b == 'float':
        return g15(float(text))
    if b == 'bit':
        return 'true' if v else 'false'
    if b in ('datetime', 'smalldatetime', 'datetime2', 'date', 'time'):
        date, ms = millis(sqltype, v)
        clock = '%02d:%02d:%02d.%03d' % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
        if b == 'date':
            return date.isoformat()
        if b == 'time':
            return clock
        return date.isoformat() + ' ' + clock
    return text


# ---- readers: each gives {object: (header, rows)} with cells as texts ----

def files(folder, ext):
    found = {}
    for key, (stem, _, _) in OBJECTS.items():
        path = os.path.join(folder, stem + '.' + ext)
        if os.path.exists(path):
            found[key] = path
    return found


def read_csv(folder):
    out = {}
    for key, path in files(folder, 'csv').items():
        with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
            rows = list(csv.reader(f))
        out[key] = (rows[0], rows[1:])
    return out


def read_txt(folder):
    out = {}
    for key, path in files(folder, 'txt').items():
        text = open(path, encoding='utf-8', errors='surrogateescape', newline='').read()
        lines = [l for l in text.split('\r\n') if l]
        head = lines[0]
        starts = [m.start() for m in re.finditer(r'\S+', head)]
        names = head.split()
        rows = []
        for line in lines[1:]:
            cells = [line[s:(starts[i + 1] if i + 1 < len(starts) else None)] for i, s in enumerate(starts)]
            rows.append([c.strip() for c in cells])
        out[key] = (names, rows)
    return out


def read_xml(folder):
    out = {}
    for key, path in files(folder, 'xml').items():
        columns = OBJECTS[key][1]
        table = ET.parse(path).getroot()[0]
        rows = []
        for row in table:
            got = {c.tag: c.text or '' for c in row}
            rows.append([got.get(c, 'NULL') for c in columns])
        out[key] = (columns, rows)
    return out


class _Table(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.cell = ''

    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def read_html(folder):
    out = {}
    for key, path in files(folder, 'html').items():
        p = _Table()
        p.feed(open(path, encoding='utf-8', newline='').read())
        out[key] = (p.rows[0], p.rows[1:])
    return out


def read_docx_tables(paths):
    import docx
    out = {}
    for key, path in paths.items():
        rows = [[c.text for c in r.cells] for r in docx.Document(path).tables[0].rows]
        out[key] = (rows[0], rows[1:])
    return out


def read_odf(folder, ext):
    from odf import table, teletype
    from odf.opendocument import load
    out = {}
    for key, path in files(folder, ext).items():
        doc = load(path)
        body = doc.spreadsheet if ext == 'ods' else doc.text
        t = body.getElementsByType(table.Table)[0]
        rows = []
        for r in t.getElementsByType(table.TableRow):
            cells = []
            for c in r.getElementsByType(table.TableCell):
                n = int(c.getAttribute('numbercolumnsrepeated') or 1)
                cells += ['\n'.join(teletype.extractText(p) for p in c.childNodes)] * n
            rows.append(cells)
        width = len(rows[0])
        out[key] = (rows[0], [r[:width] for r in rows[1:]])
    return out


READERS = {
    'csv': read_csv, 'txt': read_txt, 'xml': read_xml, 'html': read_html,
    'docx': lambda f: read_docx_tables(files(f, 'docx')),
    'rtf': lambda f: read_docx_tables(files(os.path.join(f, 'docx'), 'docx')),
    'doc': lambda f: read_docx_tables(files(os.path.join(f, 'docx'), 'docx')),
    'odt': lambda f: read_odf(f, 'odt'), 'ods': lambda f: read_odf(f, 'ods'),
}


def as_document(s):
    """Line breaks as a document shows them."""
    return s.replace('\r\n', '\n').replace('\r', '\n') if s is not None else s


def compare_text(fmt, folder, bad):
    got_all = READERS[fmt](folder)
    for key, (stem, columns, rows) in OBJECTS.items():
        if key == 'big' and fmt in ('rtf', 'doc'):
            continue  # the walk leaves it out: LibreOffice takes minutes over a megabyte of RTF
        if key not in got_all:
            bad.append('%s: no file' % stem)
            continue
        head, got = got_all[key]
        if [h.strip() for h in head] != columns:
            bad.append('%s: captions %r' % (stem, head))
            continue
        if len(got) != len(rows):
            bad.append('%s: %d rows of %d' % (stem, len(got), len(rows)))
        for r, (g, w) in enumerate(zip(got, rows)):
            for c, name in enumerate(columns):
                want = text_value(fmt, TYPES[name], w[c])
                if want is None:
                    continue
                have = g[c] if c < len(g) else None
                if fmt in ('docx', 'odt', 'ods', 'rtf', 'doc', 'html'):
                    want, have = as_document(want), as_document(have)
                if fmt in ('rtf', 'doc') and have is not None:
                    have = have.replace('\u2006', '')  # LibreOffice keeps a run of blanks so
                if base(TYPES[name]) in ('money', 'smallmoney') and have is not None:
                    # The currency symbol goes where the user's locale puts it, a blank
                    # between it and the number where the locale has one ("12,35 $").
                    have = have.replace('$', '').strip()
                if fmt == 'txt':
                    want = re.sub(r'[\x00-\x1f]', ' ', want).strip()
                if isinstance(want, bytes) and have is not None:
                    have = have.encode('utf-8', 'surrogateescape')
                if have != want:
                    bad.append('%s row %d %s (%s): %r, want %r' % (stem, r + 1, name, TYPES[name],
                                                                 (have or '')[:120], want[:120]))


# ---- typed formats ----

def excel_number(sqltype, v):
    b = base(sqltype)
    if b == 'bit':
        return bool(v)
    if b in ('decimal', 'numeric', 'money', 'smallmoney'):
        return float(decimal.Decimal(v))
    if b == 'real':
        return shown_real(float(canonical(sqltype, v)[1]))
    return float(canonical(sqltype, v)[1])


def compare_xls(folder, bad):
    import xlrd
    for key, (stem, columns, rows) in OBJECTS.items():
        path = os.path.join(folder, stem + '.xls')
        sheet = xlrd.open_workbook(path).sheet_by_index(0)
        if [sheet.cell_value(0, c) for c in range(sheet.ncols)] != columns:
            bad.append('%s: captions' % stem)
        for r, w in enumerate(rows):
            for c, name in enumerate(columns):
                t, v = held(TYPES[name], w[c])
                cell = sheet.cell(r + 1, c)
                b = base(t)
                if v is None:
                    ok = cell.ctype == xlrd.XL_CELL_EMPTY
                elif b in BYTES or (isinstance(v, str) and len(v) > 65535):
                    ok = cell.value == 'ERROR'
                elif b in ('tinyint', 'smallint', 'int', 'bigint', 'decimal', 'numeric', 'money', 'smallmoney',
                           'real', 'float'):
                    ok = cell.ctype == xlrd.XL_CELL_NUMBER and cell.value == excel_number(t, v)
                elif b == 'bit':
                    ok = cell.ctype == xlrd.XL_CELL_BOOLEAN and bool(cell.value) == bool(v)
                elif b in ('datetime', 'smalldatetime', 'datetime2', 'date', 'time'):
                    continue
                else:
                    ok = cell.value == text_value('xls', t, v)
                if not ok:
                    bad.append('%s row %d %s: %r' % (stem, r + 1, name, cell))


def compare_xlsx(folder, bad):
    import openpyxl
    for key, (stem, columns, rows) in OBJECTS.items():
        path = os.path.join(folder, stem + '.xlsx')
        if key == 'big':
            # A text over Excel's 32767 characters: the object is refused.
            if os.path.exists(path):
                bad.append('%s: written although its text does not fit a cell' % stem)
            continue
        sheet = openpyxl.load_workbook(path).worksheets[0]
        got = list(sheet.iter_rows(values_only=True))
        if list(got[0]) != columns:
            bad.append('%s: captions %r' % (stem, got[0]))
        for r, w in enumerate(rows):
            for c, name in enumerate(columns):
                t, v = held(TYPES[name], w[c])
                have = got[r + 1][c]
                b = base(t)
                if b in BYTES:
                    continue
                if v is None:
                    ok = have is None or have == 'NULL'
                elif text_value('xlsx', t, v) == '':
                    ok = have is None
                elif b in ('tinyint', 'smallint', 'int', 'bigint'):
                    ok = have == int(v)
                elif b in ('money', 'smallmoney'):
                    ok = isinstance(have, (int, float)) and float(have) == float(v)
                elif b in ('decimal', 'numeric'):
                    # The nearest double, every digit it holds.
                    ok = isinstance(have, (int, float)) and float(have) == excel_number(t, v)
                elif b in ('real', 'float'):
                    ok = isinstance(have, (int, float)) and float(have) == float(g15(excel_number(t, v)))
                elif b in ('datetime', 'smalldatetime', 'datetime2', 'date', 'time'):
                    date, ms = millis(t, v)
                    clock = datetime.time(ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000 * 1000)
                    want = clock if b == 'time' else datetime.datetime.combine(date, clock)
                    if isinstance(have, str) and t != TYPES[name]:
                        ok = have == text_value('xlsx', t, v)  # a sql_variant's date is its text
                    elif isinstance(have, str):
                        ok = full_date_text(have, t, v)  # before 1900: Excel has no serial for it
                    else:
                        ok = have == want
                else:
                    ok = have == text_value('xlsx', t, v)
                if not ok:
                    bad.append('%s row %d %s: %r, want %r' % (stem, r + 1, name, have, v))


def full_date_text(have, sqltype, v):
    """Whether a text holds a date as both Excel writers write one that has
    no date cell: every part in the locale's own order and forms (a
    four-digit year, the time on a 24- or 12-hour clock to the second and the
    thousandths the walk's format shows), no time at midnight."""
    date, ms = millis(sqltype, v)
    groups = re.findall(r'[0-9]+', have)
    if ('%04d' % date.year not in groups[:3]
            or sorted(int(g) for g in groups[:3]) != sorted([date.year, date.month, date.day])):
        return False
    time = groups[3:]
    if base(sqltype) == 'date' or ms == 0:
        return time == []
    hour = ms // 3600000
    return (len(time) == 4 and int(time[0]) in (hour, hour % 12 or 12) and int(time[1]) == ms // 60000 % 60
            and int(time[2]) == ms // 1000 % 60 and time[3] == '%03d' % (ms % 1000))


def without_low_ends(key, rows):
    """DBF and Access take the types and the view without row 2 (a filter of
    the walk): the low ends do not fit them."""
    return [r for r in rows if r[0] != 2] if key in ('types', 'type_view') else rows


def compare_dbf(folder, bad):
    from dbfread import DBF
    names = {'types': 'TYPES', 'type_view': 'TYPE_VIE', 'query': 'QUERY1', 'big': 'BIG'}
    for key, (stem, columns, rows) in OBJECTS.items():
        rows = without_low_ends(key, rows)
        path = os.path.join(folder, names[key] + '.dbf')
        table = DBF(path, encoding='cp1252', char_decode_errors='surrogateescape')
        # Numbers as the file holds them: dbfread would read them as doubles.
        raw = [list(rec.values()) for rec in DBF(path, encoding='cp1252', raw=True)]
        places = {f.name: f.decimal_count for f in table.fields}
        kept = [c for c in columns if base(TYPES[c]) not in ('decimal',) or not TYPES[c].startswith('decimal(38')]
        fields = [f.name for f in table.fields]
        got = [list(rec.values()) for rec in table]
        if len(got) != len(rows):
            bad.append('%s: %d rows of %d' % (stem, len(got), len(rows)))
        for r, w in enumerate(rows):
            for c, name in enumerate(columns):
                if name not in kept:
                    continue
                i = [f.lower() for f in fields].index(name[:10].lower())
                t, v, have = TYPES[name], w[c], got[r][i]
                b = base(t)
                if v is None:
                    ok = have in (None, '', b'')
                elif b in BYTES:
                    # A FoxPro memo, byte for byte.
                    ok = ((have or '').encode('cp1252', 'surrogateescape') if isinstance(have or '', str) else have) == bytes(v)
                elif b in ('tinyint', 'smallint', 'int', 'bigint'):
                    ok = have == int(v)
                elif b in ('decimal', 'numeric', 'money', 'smallmoney', 'real', 'float'):
                    number = decimal.Decimal(v) if isinstance(v, str) else decimal.Decimal(canonical(t, v)[1])
                    want = number.quantize(decimal.Decimal(1).scaleb(-places[fields[i]]),
                                           rounding=decimal.ROUND_HALF_UP)
                    ok = decimal.Decimal(raw[r][i].decode().strip()) == want
                elif b == 'bit':
                    ok = have == bool(v)
                elif b == 'date':
                    ok = have == datetime.date.fromisoformat(canonical(t, v)[1])
                elif b in ('datetime', 'smalldatetime', 'datetime2', 'time'):
                    ok = str(have).strip() == text_value('dbf', t, v)[:19 if b != 'time' else 8].strip()
                else:
                    want = text_value('dbf', t, v).encode('cp1252', 'replace').decode('cp1252')
                    ok = str(have).rstrip() == want.rstrip()
                if not ok:
                    bad.append('%s row %d %s: %r, want %r' % (stem, r + 1, name, str(have)[:80], str(v)[:80]))


def compare_mdb(folder, bad):
    """Through mdbtools, which shows dates to the second and not past
    9999-12-30 nor a time that rounds to midnight, each UTF-16 unit beyond the
    Basic Multilingual Plane as "?", doubles with 16 digits, a Binary column
    only up to its first NUL byte and a memo up to 200000 bytes; Access's
    Yes/No holds no NULL (0)."""
    path = os.path.join(folder, 'all.mdb')
    tables = subprocess.run(['mdb-tables', '-1', path], capture_output=True, text=True, check=True).stdout.splitlines()
    for key, (stem, columns, rows) in OBJECTS.items():
        rows = without_low_ends(key, rows)
        table = next((t for t in tables if t in (stem, stem.replace('.', ''))), None)
        if table is None:
            bad.append('%s: no table in %r' % (stem, tables))
            continue
        text = subprocess.run(['mdb-export', '-b', 'hex', '-T', '%Y-%m-%d %H:%M:%S', path, table],
                              capture_output=True, check=True).stdout.decode('utf-8', 'replace')
        got = list(csv.reader(io.StringIO(text, newline='')))
        head = got[0]
        if len(got) - 1 != len(rows):
            bad.append('%s: %d rows of %d' % (stem, len(got) - 1, len(rows)))
        for r, w in enumerate(rows):
            for c, name in enumerate(columns):
                if name not in head:
                    continue
                t, v, have = TYPES[name], w[c], got[r + 1][head.index(name)]
                b = base(t)
                if v is None:
                    ok = have == ('0' if b == 'bit' else '')
                elif b in BYTES:
                    ok = have.lower() == v.hex() or (have == '' and v[:1] == b'\0' and b != 'image')
                elif b in ('tinyint', 'smallint', 'int', 'bigint', 'money', 'smallmoney'):
                    ok = have != '' and decimal.Decimal(have) == decimal.Decimal(v)
                elif b in ('decimal', 'numeric') and int(check_values.base_of(t)[1][0]) <= 28:
                    # An Access decimal of the same precision and scale.
                    ok = have != '' and decimal.Decimal(have) == decimal.Decimal(v)
                elif b in ('decimal', 'numeric', 'real', 'float'):
                    ok = have != '' and float(have) == float('%.16g' % excel_number(t, v))
                elif b == 'bit':
                    ok = have == ('1' if v else '0')
                elif b in ('datetime', 'smalldatetime', 'datetime2', 'date', 'time'):
                    date, ms = millis(t, v)
                    date = date or datetime.date(1899, 12, 30)
                    if date.year == 9999 or ms >= 86399500:
                        continue
                    moment = datetime.datetime.combine(date, datetime.time()) + datetime.timedelta(
                        seconds=(ms + 500) // 1000)
                    ok = have == moment.strftime('%Y-%m-%d %H:%M:%S')
                else:
                    want = ''.join('??' if ord(ch) > 0xFFFF else ch for ch in text_value('mdb', t, v))
                    # mdb-export shows at most 200000 bytes of a memo.
                    ok = have == want or (len(have.encode()) >= 199990 and want.startswith(have))
                if not ok:
                    bad.append('%s row %d %s: %r, want %r' % (stem, r + 1, name, have[:80], str(v)[:80]))


def compare_blob(folder, bad):
    for key, (stem, columns, rows) in OBJECTS.items():
        for c, name in enumerate(columns):
            t = TYPES[name]
            if t not in MEMOS and base(t) not in ('image', 'varbinary') or '(max)' not in t and base(t) == 'varbinary':
                continue
            for r, w in enumerate(rows):
                path = os.path.join(folder, stem, '%s%d.dat' % (name, r))
                v = w[c]
                if v is None:
                    continue
                want = v if isinstance(v, bytes) else v.encode('utf-8')
                have = open(path, 'rb').read() if os.path.exists(path) else None
                if have != want:
                    bad.append('%s: %r' % (path, (have or b'')[:40]))


def main():
    csv.field_size_limit(sys.maxsize)
    fmt, folder = sys.argv[1], sys.argv[2]
    bad = []
    if fmt in READERS:
        compare_text(fmt, folder, bad)
    else:
        {'xls': compare_xls, 'xlsx': compare_xlsx, 'dbf': compare_dbf, 'mdb': compare_mdb,
         'blob': compare_blob}[fmt](folder, bad)
    print('\n'.join(bad))
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
