-- MySQL value expressions over the columns of the fixture's table t: the
-- operators, literals, functions and special forms of the MySQL SELECT
-- reference; last two forms the grammar reads that MySQL has not (the
-- system word f_version and a colon parameter), then the forms the grammar
-- does not read.
-- Source: written for this project's tests after the forms MySQL's public
-- SQL reference (SELECT statement, expressions, functions and operators)
-- documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

a + b * c - 1

(a + b) * (c - 1) / 2

a DIV 2

a MOD 3

a % 3

-a + +b - -c

~a

~ a

3--1

a - -1

x * 1.5e2 + .5 - 1.

0x1F + 0X0a

x'41'

X'4142'

b'1000001'

NULL

'O''Brien'

'It\'s'

'back\\slash'

'tab\there'

"double quoted"

"say ""hi"""

N'national'

_utf8mb4'introduced'

_latin1 'introduced' COLLATE latin1_bin

'a' COLLATE utf8mb4_bin

s

t.s

corpus.t.s

`key` + `date` + `count`

key + count + year

`a`

`odd``name`

?

@v

@`my var`

CURRENT_DATE

CURRENT_DATE()

CURRENT_TIME + 0

CURRENT_TIMESTAMP()

CURRENT_USER()

LOCALTIME

LOCALTIMESTAMP()

{d '2024-01-31'}

{t '10:00:00'}

{ts '2024-01-31 10:00:00'}

COUNT(*)

COUNT(DISTINCT a)

SUM(a) + AVG(b) - MAX(c) * MIN(x)

BIT_AND(a) + BIT_OR(a) + BIT_XOR(a)

STD(x) + STDDEV(x) + STDDEV_POP(x) + STDDEV_SAMP(x)

VAR_POP(x) + VAR_SAMP(x) + VARIANCE(x)

GROUP_CONCAT(s)

GROUP_CONCAT(DISTINCT s)

GROUP_CONCAT(DISTINCT s ORDER BY s DESC SEPARATOR '; ')

GROUP_CONCAT(a, '-', b ORDER BY a, b DESC)

GROUP_CONCAT(s SEPARATOR '')

CONCAT(s, '-', v)

CONCAT_WS(',', s, v)

IF(a > 1, 'big', 'small')

IFNULL(b, 0)

NULLIF(a, 1)

COALESCE(b, c, 0)

LEFT(s, 2)

RIGHT(s, 3)

SUBSTRING(s, 2, 3)

SUBSTRING_INDEX(s, 'l', 1)

REPLACE(s, 'a', 'b')

LENGTH(s) + CHAR_LENGTH(s)

UPPER(s)

LOWER(TRIM(s))

LPAD(a, 5, '0')

ROUND(x, 1)

ABS(x) + CEILING(x) + FLOOR(x)

DATE_FORMAT(d, '%Y-%m')

DATE_ADD(d, INTERVAL 1 DAY)

DATE_SUB(d, INTERVAL 2 MONTH)

DATEDIFF(d, '2024-01-01')

TIMESTAMPDIFF(DAY, d, '2024-12-31')

YEAR(d) * 100 + MONTH(d)

DATE(d)

NOW()

d + INTERVAL 1 DAY

d - INTERVAL 3 HOUR

d + INTERVAL a + 1 DAY

d + INTERVAL '1-2' YEAR_MONTH

d + INTERVAL '1:30' MINUTE_SECOND

EXTRACT(YEAR FROM d)

EXTRACT(MONTH FROM d) + EXTRACT(DAY FROM d)

CAST(x AS DECIMAL(10,2))

CAST(a AS CHAR)

CAST(a AS CHAR(3))

CAST(s AS SIGNED)

CAST(s AS DATE)

CAST(s AS DATETIME)

CAST(x AS DOUBLE)

CAST(s AS BINARY(4))

CONVERT(s USING utf8mb4)

CONVERT(s, DATE)

CASE a WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END

CASE WHEN a IS NULL THEN 0 WHEN a > 2 THEN 1 END

(SELECT MAX(id) FROM customers)

corpus.twice(a)

twice(twice(a))

a <=> b

a = 1

a <> 1 OR b != 2

f_version

:name

s REGEXP '^O'

a XOR b

s || v

a & b

a | b

a ^ b

a << 2

!a

@@version

@@session.sql_mode

BINARY s

s SOUNDS LIKE v

CAST(a AS UNSIGNED)

CONVERT(s, CHAR)

EXTRACT(WEEK FROM d)

'a' 'b'

ROW_NUMBER() OVER (ORDER BY a)

INTERVAL(a, 1, 2)

{d  '2024-01-31'}
