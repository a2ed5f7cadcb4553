-- Whole PostgreSQL SELECT statements over the fixture (fixture.sql): the
-- select list and its aliases, FROM with joins, derived tables and table
-- functions, WHERE with the operators, predicates and casts of the dialect,
-- GROUP BY, HAVING, ORDER BY with NULLS, LIMIT and OFFSET, UNION, INTERSECT
-- and EXCEPT, INTO; string forms, parameters and comments; last the forms
-- the grammar does not read.
-- Source: written for this project's tests after the forms PostgreSQL's
-- public SQL reference (SELECT, value expressions, operators and functions,
-- lexical structure) documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM t

SELECT a, b FROM t WHERE a > 1

SELECT t.*, u.x FROM t, u WHERE t.a = u.a

SELECT a AS "first col", b AS name FROM t

SELECT DISTINCT a FROM t

SELECT ALL a FROM u

SELECT a, count(*) FROM t GROUP BY a HAVING count(*) > 1

SELECT a, sum(c), avg(c), min(d), max(d) FROM t GROUP BY a ORDER BY a

SELECT count(DISTINCT b) FROM t

SELECT string_agg(DISTINCT b, ',') FROM t

SELECT array_agg(DISTINCT a) FROM u

SELECT bool_and(f), bool_or(f), every(f) FROM t

SELECT a FROM t ORDER BY a DESC NULLS LAST

SELECT a FROM t ORDER BY a ASC NULLS FIRST, b DESC

SELECT a FROM t ORDER BY 1 LIMIT 2

SELECT a FROM t ORDER BY a NULLS FIRST LIMIT 3 OFFSET 1

SELECT a FROM t OFFSET 4

SELECT a FROM t LIMIT 9223372036854775807

SELECT a FROM t UNION SELECT a FROM u

SELECT a FROM t UNION ALL SELECT a FROM u ORDER BY 1

SELECT a FROM t INTERSECT SELECT a FROM u

SELECT a FROM t EXCEPT ALL SELECT a FROM u

(SELECT a FROM t) UNION (SELECT a FROM u) EXCEPT SELECT 2

SELECT * FROM t INNER JOIN u ON t.a = u.a

SELECT * FROM t JOIN u ON t.a = u.a

SELECT * FROM t LEFT OUTER JOIN u ON t.a = u.a

SELECT * FROM t LEFT JOIN u ON t.a = u.a AND u.x IS NOT NULL

SELECT * FROM t RIGHT JOIN u ON t.a = u.a

SELECT * FROM t FULL OUTER JOIN u ON t.a = u.a

SELECT * FROM t CROSS JOIN u

SELECT * FROM (t CROSS JOIN u)

SELECT * FROM t AS x JOIN s.v AS y ON x.a = y.k

SELECT * FROM t x, u y WHERE x.a = y.a

SELECT q.n FROM (SELECT a AS n FROM t) AS q WHERE q.n < 3

SELECT * FROM generate_series(1, 3) AS g

SELECT g FROM generate_series(1, 10, 3) g

SELECT * FROM unnest(ARRAY[1, 2]) AS z

SELECT "Mixed Name" FROM s.v

SELECT v."Mixed Name", v.k FROM s.v AS v

SELECT a FROM t WHERE b = 'it''s'

SELECT a FROM t WHERE b = E'it\'s'

SELECT a FROM t WHERE b = E'back\\slash'

SELECT a FROM t WHERE b = 'back\slash'

SELECT a FROM t WHERE b = $$it's$$

SELECT a FROM t WHERE b = $q$it's$q$

SELECT 'abc'
'def' AS joined

SELECT U&'d\0061t' AS u

SELECT B'0101' AS bits

SELECT a FROM t WHERE b LIKE 'o%'

SELECT a FROM t WHERE b NOT LIKE 'o%'

SELECT a FROM t WHERE b ILIKE 'ABC\%' ESCAPE '\'

SELECT a FROM t WHERE b NOT ILIKE 'O%'

SELECT a FROM t WHERE b SIMILAR TO '(one|Abc)%'

SELECT a FROM t WHERE b ~ '^o'

SELECT a FROM t WHERE b ~* '^ABC'

SELECT a FROM t WHERE b !~ 'x'

SELECT a FROM t WHERE b ~~ 'o%'

SELECT a FROM t WHERE a BETWEEN 1 AND 3

SELECT a FROM t WHERE a NOT BETWEEN 1 AND 3

SELECT a FROM t WHERE a IN (1, 3, 5)

SELECT a FROM t WHERE a NOT IN (SELECT a FROM u WHERE a IS NOT NULL)

SELECT a FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.a = t.a)

SELECT a FROM t WHERE NOT EXISTS (SELECT 1 FROM u WHERE u.a = t.a)

SELECT a FROM t WHERE a = ANY (SELECT a FROM u)

SELECT a FROM t WHERE a > ALL (SELECT a FROM u WHERE a < 3)

SELECT a FROM t WHERE a = ANY (arr)

SELECT a FROM t WHERE a <> SOME (SELECT a FROM u)

SELECT a FROM t WHERE a IS NULL

SELECT a FROM t WHERE a ISNULL

SELECT a FROM t WHERE a NOTNULL

SELECT a FROM t WHERE f IS TRUE

SELECT a FROM t WHERE f IS NOT FALSE

SELECT a FROM t WHERE f IS UNKNOWN

SELECT a FROM t WHERE NOT f

SELECT a FROM t WHERE (a > 1 OR b = 'one') AND NOT (c < 0)

SELECT a, a + 1, a - 1, a * 2, a / 2, a % 2, 2 ^ a, -a FROM t

SELECT -2 ^ 2, 2 + 3 * 4, (2 + 3) * 4, 10 - 4 - 3

SELECT (a <= 2) = true FROM t

SELECT b || '!' || a FROM t

SELECT a::text, c::integer, d::timestamp FROM t

SELECT CAST(a AS varchar(10)), CAST(c AS numeric(12, 3)) FROM t

SELECT CAST(d AS timestamp(0) without time zone) FROM t

SELECT CAST(a AS double precision), CAST(a AS bigint), CAST(a AS smallint) FROM t

SELECT CAST('12:00' AS time with time zone)

SELECT CAST(b AS character varying(3)) FROM t

SELECT arr[1], arr[2:3] FROM t

SELECT (arr)[1] FROM t

SELECT arr[1:1][1] FROM t

SELECT CASE WHEN a > 2 THEN 'big' WHEN a > 0 THEN 'small' ELSE 'none' END FROM t

SELECT CASE a WHEN 1 THEN 'one' WHEN 2 THEN 'two' END FROM t

SELECT extract(year FROM d), extract(month FROM d) FROM t

SELECT char_length(b), octet_length(b), character_length(b), bit_length(b) FROM t

SELECT interval '1 day', interval '2' hour, interval '1' year to month

SELECT d + interval '1' day FROM t

SELECT lower(b), upper(b), coalesce(b, 'none'), nullif(a, 2) FROM t

SELECT pg_catalog.upper(b) FROM t

SELECT length(b), abs(c), round(c, 1) FROM t

SELECT (SELECT max(a) FROM u) AS m

SELECT a, (SELECT count(*) FROM u WHERE u.a = t.a) FROM t

SELECT a FROM t WHERE a OPERATOR(pg_catalog.=) 1

SELECT arr @> ARRAY[1] FROM t

SELECT a FROM t WHERE (d, d) OVERLAPS (DATE '2020-06-01', DATE '2022-01-01')

SELECT a FROM t WHERE (d, d) OVERLAPS (d, d + 1)

SELECT a INTO TEMPORARY TABLE tmp_a FROM t

SELECT a INTO tmp_b FROM t

SELECT null, true, false, 1.5, .5, 1e3

SELECT a /* block /* nested */ comment */ FROM t -- line comment

SELECT a FROM t;

SELECT a, b FROM t WHERE (a = 1 AND b = 'one') OR (a = 2 AND b = 'it''s')

SELECT * FROM t WHERE a BETWEEN 1 AND 2 OR a IN (5)

WITH w AS (SELECT a FROM t) SELECT a FROM w

SELECT a, row_number() OVER (ORDER BY a) FROM t

SELECT DISTINCT ON (a) a, b FROM t ORDER BY a

SELECT * FROM t JOIN u USING (a)

SELECT * FROM t NATURAL JOIN u

SELECT * FROM t, LATERAL (SELECT x FROM u WHERE u.a = t.a) AS l

SELECT left(b, 2) FROM t

SELECT DATE '2020-01-01'

SELECT a first_col FROM t

SELECT x::int[] FROM (SELECT '{1}' AS x) AS q

SELECT a FROM t WHERE a IS DISTINCT FROM 1

SELECT a FROM t LIMIT ALL

SELECT a FROM t FETCH FIRST 2 ROWS ONLY

SELECT a FROM t FOR UPDATE

SELECT a FROM t WHERE a = $1

SELECT extract(epoch FROM d) FROM t

SELECT arr[1]::text FROM t

SELECT a FROM t WHERE b = 'x' COLLATE "C"

SELECT current_date > d, upper(b) FROM t

SELECT ROW(1, 2)

SELECT * FROM t TABLESAMPLE SYSTEM (100)

SELECT a FROM t WHERE a > 1 GROUP BY a ORDER BY a USING <

SELECT x'FF', X'0f', b'01' FROM t

SELECT a FROM "" x
