-- Whole Firebird SELECT statements over Firebird's EMPLOYEE example database
-- and the tests' fixture tables (tests/fixtures/firebird_fixture.sql): the
-- forms of Firebird 2.5's SELECT (WITH [RECURSIVE], derived tables, FIRST
-- and SKIP, CASE, IIF, EXTRACT, SUBSTRING ... FROM ... FOR, SIMILAR TO,
-- IS [NOT] DISTINCT FROM, NULLS FIRST/LAST, DATE literals, x'...' strings,
-- PLAN, FOR UPDATE OF) and the forms newer servers added that the dialect
-- does not read (ROWS, FETCH, CROSS JOIN, UPPER and TRIM as keywords).
-- Source: written for this project's tests after the SELECT statement of
-- Firebird 2.5's public Language Reference. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT FIRST 3 SKIP 1 emp_no, last_name FROM employee ORDER BY emp_no

SELECT FIRST 10 - 1 FROM employee

WITH dept_pay AS (SELECT dept_no, SUM(salary) AS total FROM employee GROUP BY dept_no) SELECT d.department, p.total FROM department d JOIN dept_pay p ON p.dept_no = d.dept_no

WITH RECURSIVE tree (dept_no, lvl) AS (SELECT dept_no, 0 FROM department WHERE head_dept IS NULL UNION ALL SELECT d.dept_no, t.lvl + 1 FROM department d JOIN tree t ON d.head_dept = t.dept_no) SELECT dept_no, lvl FROM tree

WITH a AS (SELECT emp_no FROM employee WHERE dept_no = '600'), b AS (SELECT emp_no FROM a WHERE emp_no > 10) SELECT COUNT(*) FROM b

SELECT x.dept_no, x.n FROM (SELECT dept_no, COUNT(*) AS n FROM employee GROUP BY dept_no) x WHERE x.n > 2

SELECT * FROM (SELECT emp_no FROM employee)

SELECT emp_no, CASE job_grade WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'more' END FROM employee

SELECT emp_no, CASE WHEN salary > 100000 THEN 'high' WHEN salary > 50000 THEN 'mid' END FROM employee

SELECT emp_no, IIF(salary > 100000, 'high', 'low') FROM employee

SELECT EXTRACT(YEAR FROM hire_date), EXTRACT(MONTH FROM hire_date), COUNT(*) FROM employee GROUP BY 1, 2

SELECT EXTRACT(WEEKDAY FROM hire_date) FROM employee

SELECT SUBSTRING(last_name FROM 1 FOR 3), SUBSTRING(first_name FROM 2) FROM employee

SELECT last_name FROM employee WHERE last_name SIMILAR TO 'B%'

SELECT last_name FROM employee WHERE last_name NOT SIMILAR TO '%(e|o)%' ESCAPE '\'

SELECT name FROM people WHERE city IS DISTINCT FROM 'Berlin'

SELECT name FROM people WHERE city IS NOT DISTINCT FROM NULL

SELECT name, city FROM people ORDER BY city NULLS FIRST, name DESC NULLS LAST

SELECT emp_no FROM employee WHERE hire_date > DATE '1993-01-01'

SELECT x'41' || 'b', 0x1F FROM rdb$database

SELECT CURRENT_DATE - CURRENT_DATE, CAST(CURRENT_TIMESTAMP AS DATE) - CURRENT_DATE FROM rdb$database

SELECT list(DISTINCT job_code) FROM employee

SELECT list(job_country) FROM job

SELECT name, COALESCE(city, '-') FROM people

SELECT ABS(score), MOD(id, 2), ROUND(score, 0), TRUNC(score) FROM people

SELECT CHAR_LENGTH(name) FROM people

SELECT UPPER(last_name) FROM employee

SELECT TRIM(name) FROM people

SELECT LEFT(name, 2) FROM people

SELECT emp_no FROM employee ROWS 5

SELECT emp_no FROM employee OFFSET 2 ROWS FETCH NEXT 3 ROWS ONLY

SELECT d.dept_no, j.job_code FROM department d CROSS JOIN job j

SELECT d.department, e.last_name FROM department d LEFT JOIN employee e ON e.emp_no = d.mngr_no

SELECT COUNT(*) FROM employee e JOIN department d JOIN project p ON p.team_leader = d.mngr_no ON e.dept_no = d.dept_no

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN JOIN (e NATURAL, d INDEX (rdb$primary5))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN (e NATURAL, d INDEX (rdb$primary5))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN (e NATURAL d INDEX (rdb$primary5))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN MERGE (SORT (e NATURAL), SORT (d NATURAL))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN JOIN (SORT (e NATURAL), d INDEX (rdb$primary5))

SELECT emp_no FROM employee PLAN (employee ORDER rdb$primary7) ORDER BY emp_no

SELECT emp_no FROM employee WHERE emp_no = 2 FOR UPDATE OF salary

SELECT emp_no FROM employee WHERE emp_no = 2 WITH LOCK

SELECT last_name FROM employee WHERE last_name STARTING WITH 'B' AND first_name CONTAINING 'r'

SELECT d.department FROM department d WHERE SINGULAR (SELECT * FROM employee e WHERE e.emp_no = d.mngr_no)

SELECT emp_no FROM employee WHERE dept_no IN (SELECT dept_no FROM department WHERE location = 'Monterey') UNION SELECT emp_no FROM employee WHERE job_code = 'VP'

SELECT emp_no FROM employee WHERE emp_no = @emp

SELECT name FROM people WHERE (city = 'Berlin') IS NOT TRUE

SELECT "Note", price FROM "O'Brien" WHERE name IS NULL OR price > 1

SELECT "TRUE", "BOOLEAN", "OVER", "OFFSET", "SCROLL", "INSERTING" FROM (SELECT 0 AS "TRUE", 1 AS "BOOLEAN", 2 AS "OVER", 3 AS "OFFSET", 4 AS "SCROLL", 5 AS "INSERTING" FROM RDB$DATABASE) w WHERE "TRUE" = 0

SELECT name FROM "" x
