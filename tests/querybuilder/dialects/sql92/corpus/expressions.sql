-- SQL-92 value expressions: literals, names, parameters, arithmetic and
-- concatenation, function calls and aggregates, CASE, CAST with the standard
-- data types and interval qualifiers, SUBSTRING and EXTRACT, scalar
-- sub-queries; over the columns of the tests' sample database
-- (tests/fixtures/sample_db.py) where a column is named.
-- Source: written for this project's tests after the forms the SQL-92
-- standard (ISO/IEC 9075:1992) gives the value expression. Licence: the
-- project's own.
-- One entry per block; blocks are separated by blank lines.

1

-42

3.25

.5

1.5E-3

6.02e+23

0x1F

'plain text'

'it''s'

''

NULL

CURRENT_TIMESTAMP

CURRENT_USER

SESSION_USER

SYSTEM_USER

{d '2001-02-03'}

{ts '2001-02-03 04:05:06'}

{t '04:05:06'}

credit

c.credit

main.customers.credit

"the ""text"""

"order 'details""".id

qty * price

qty * price - 1

(qty + 1) * (price - 0.5)

total / 2 % 3

- qty

+ qty

- - qty

~ flags

name || ' (' || city || ')'

name || city + 1

?

?1

:customer_id

:1

? * :factor

UPPER(name)

lower(city)

Upper(Lower(name))

CHAR_LENGTH(name)

character_length(name) + octet_length(name) + bit_length(name)

COALESCE(city, 'unknown')

NULLIF(credit, 0)

coalesce(nullif(city, ''), name, '-')

CONVERT(name, latin1)

TRANSLATE(name, 'abc', 'xyz')

TRIM(name)

POSITION('a', name)

CURRENT_TIME()

SUBSTRING(name FROM 1 FOR 3)

substring(name from 2)

SUBSTRING(name, 1, 3)

SUBSTRING(name || city FROM CHAR_LENGTH(name) + 1)

EXTRACT(YEAR FROM created)

EXTRACT(month FROM ordered) * 100 + EXTRACT(DAY FROM ordered)

EXTRACT(HOUR FROM ordered)

EXTRACT(MINUTE FROM ordered) + EXTRACT(SECOND FROM ordered)

EXTRACT(TIMEZONE_HOUR FROM ordered)

EXTRACT(created)

COUNT(*)

COUNT(id)

COUNT(DISTINCT city)

SUM(total)

AVG(qty * price)

MIN(created)

MAX(ordered)

SUM(DISTINCT qty)

stats.median(DISTINCT total)

dbo.format_name(name, city)

CAST(credit AS INTEGER)

CAST(credit AS INT)

CAST(qty AS SMALLINT)

CAST(price AS REAL)

CAST(price AS DOUBLE PRECISION)

CAST(price AS FLOAT)

CAST(price AS FLOAT(24))

CAST(credit AS DECIMAL(12, 2))

CAST(credit AS DEC(10))

CAST(credit AS NUMERIC)

CAST(id AS CHAR(10))

CAST(id AS CHARACTER(10))

CAST(name AS VARCHAR(80))

CAST(name AS CHARACTER VARYING(80))

CAST(name AS CHAR VARYING(80))

CAST(name AS NATIONAL CHARACTER(20))

CAST(name AS NATIONAL CHAR VARYING(20))

CAST(name AS NCHAR(20))

CAST(name AS NCHAR VARYING(20))

CAST(flags AS BIT(8))

CAST(flags AS BIT VARYING(64))

CAST(created AS DATE)

CAST(ordered AS TIME)

CAST(ordered AS TIME(3))

CAST(ordered AS TIMESTAMP)

CAST(ordered AS TIMESTAMP(6) WITH TIME ZONE)

CAST(ordered AS TIME WITH TIME ZONE)

CAST(span AS INTERVAL YEAR)

CAST(span AS INTERVAL YEAR(3) TO MONTH)

CAST(span AS INTERVAL MONTH)

CAST(span AS INTERVAL DAY)

CAST(span AS INTERVAL DAY(3) TO HOUR)

CAST(span AS INTERVAL DAY TO MINUTE)

CAST(span AS INTERVAL DAY TO SECOND(6))

CAST(span AS INTERVAL HOUR TO MINUTE)

CAST(span AS INTERVAL HOUR TO SECOND)

CAST(span AS INTERVAL MINUTE TO SECOND(2))

CAST(span AS INTERVAL SECOND(2, 6))

CAST(amount AS money.currency)

CAST(NULL AS VARCHAR(1))

CASE WHEN total > 100 THEN 'big' ELSE 'small' END

CASE WHEN total > 1000 THEN 'large' WHEN total > 100 THEN 'medium' WHEN total IS NULL THEN 'none' END

CASE city WHEN 'Berlin' THEN 'DE' WHEN 'Zürich' THEN 'CH' ELSE '?' END

CASE WHEN active = 1 AND credit > 0 THEN credit ELSE 0 END

CASE WHEN EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id) THEN 'buyer' END

(SELECT COUNT(*) FROM orders)

(SELECT MAX(total) FROM orders o WHERE o.customer_id = c.id) - 1

((SELECT MIN(id) FROM customers))

CURRENT_DATE

CURRENT_TIME

POSITION('a' IN name)

TRIM(LEADING ' ' FROM name)

TRIM(BOTH FROM name)

SUBSTRING(name FROM 1 FOR 2, 3)

EXTRACT(WEEK FROM created)

DATE '2001-02-03'

INTERVAL '1' DAY

CAST(span AS INTERVAL MONTH TO DAY)

CAST(span AS INTERVAL SECOND TO MINUTE)

CAST(price AS DOUBLE)

CAST(name AS VARCHAR(MAX))

name COLLATE latin1

N'national'

@param

[bracketed]

year

a.b.c.d.e.f

CASE END
