-- DB2 expressions, each run by Apache Derby as SELECT <e> FROM
-- SYSIBM.SYSDUMMY1: arithmetic, '||', CASE, CAST, COALESCE, NULLIF, the
-- CURRENT DATE register and USER.
-- Source: written for this project's tests after the expressions IBM's
-- public DB2 SQL reference documents. Licence: the project's own.

1 + 2 * 3

(1 + 2) * 3

10 - 4 - 3

-(2 - 5)

7 / 2

7.0 / 2

1.5e1 + .5

'it''s' || ' ' || 'ok'

'a' || CAST(1 AS CHAR(1))

CASE WHEN 1 > 2 THEN 'x' ELSE 'y' END

CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' END

CASE 3 WHEN 1 THEN 'one' END

CAST('12' AS INTEGER) + 1

CAST(3.75 AS DECIMAL(5, 1))

CAST('5' AS VARCHAR(3)) || 'x'

CAST('2008-06-20' AS DATE)

COALESCE(CAST(NULL AS VARCHAR(1)), 'b', 'c')

COALESCE(CAST(NULL AS INTEGER), 2)

NULLIF(1, 1)

NULLIF(1, 2)

CURRENT DATE

CURRENT_DATE

YEAR(CURRENT DATE) - 2000

USER

CURRENT_USER

LENGTH('abc') + ABS(-2)

MOD(7, 3)

UPPER('a') || LOWER('B')

SUBSTR('abcdef', 2, 3)
