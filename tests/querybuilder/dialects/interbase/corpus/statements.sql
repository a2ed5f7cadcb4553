-- Whole InterBase SELECT statements over Firebird's EMPLOYEE example database
-- and the tests' fixture tables (tests/fixtures/firebird_fixture.sql): the
-- forms of InterBase's SELECT (unions, ORDER BY, FOR UPDATE [OF], SELECT
-- TRANSACTION, FIRST and SKIP, PLAN, joins written with JOIN ... ON and
-- nested, selectable procedures, CONTAINING, STARTING [WITH], SINGULAR,
-- '!<' '!>' '!=', CAST, parameters) and queries of the kind a report reads.
-- Source: written for this project's tests after the SELECT statement of
-- InterBase's public Language Reference. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM employee

SELECT emp_no, first_name, last_name FROM employee WHERE dept_no = '600'

SELECT e.emp_no, e.last_name AS name, e.salary sal FROM employee e ORDER BY e.last_name DESC

SELECT DISTINCT job_code FROM employee ORDER BY job_code

SELECT ALL job_country FROM employee WHERE job_country <> 'USA'

SELECT FIRST 5 emp_no, salary FROM employee ORDER BY salary DESC

SELECT FIRST 3 SKIP 2 emp_no FROM employee ORDER BY emp_no

SELECT FIRST 10 - 1 FROM employee

SELECT FIRST (2 + 3) emp_no FROM employee ORDER BY emp_no

SELECT FIRST 2 DISTINCT job_grade FROM employee ORDER BY job_grade

SELECT SKIP 40 emp_no FROM employee

SELECT TRANSACTION t1 emp_no FROM employee

SELECT dept_no, COUNT(*), SUM(salary), AVG(salary), MIN(hire_date), MAX(hire_date) FROM employee GROUP BY dept_no

SELECT dept_no, COUNT(*) FROM employee GROUP BY dept_no HAVING COUNT(*) > 3 ORDER BY 2 DESC, 1

SELECT job_code, COUNT(DISTINCT job_grade) FROM employee GROUP BY job_code

SELECT e.last_name, d.department FROM employee e JOIN department d ON e.dept_no = d.dept_no

SELECT e.last_name, d.department FROM employee e INNER JOIN department d ON e.dept_no = d.dept_no WHERE d.budget > 500000

SELECT d.department, e.last_name FROM department d LEFT OUTER JOIN employee e ON e.emp_no = d.mngr_no

SELECT d.department, e.last_name FROM department d LEFT JOIN employee e ON e.emp_no = d.mngr_no ORDER BY 1

SELECT p.proj_name, e.last_name FROM project p RIGHT OUTER JOIN employee e ON e.emp_no = p.team_leader WHERE e.dept_no = '621'

SELECT d.dept_no, e.emp_no FROM department d FULL JOIN employee e ON e.emp_no = d.mngr_no

SELECT COUNT(*) FROM employee e JOIN department d JOIN project p ON p.team_leader = d.mngr_no ON e.dept_no = d.dept_no

SELECT e.emp_no, p.proj_id FROM employee e JOIN employee_project ep ON ep.emp_no = e.emp_no JOIN project p ON p.proj_id = ep.proj_id ORDER BY 1, 2

SELECT e.last_name, d.department FROM employee e, department d WHERE e.dept_no = d.dept_no AND d.location = 'Monterey'

SELECT c.country, c.currency FROM country c WHERE c.country NOT IN (SELECT job_country FROM employee)

SELECT last_name FROM employee WHERE last_name CONTAINING 'son'

SELECT last_name FROM employee WHERE last_name NOT CONTAINING 'e'

SELECT last_name FROM employee WHERE last_name STARTING WITH 'B'

SELECT last_name FROM employee WHERE last_name STARTING 'Y'

SELECT last_name FROM employee WHERE last_name NOT STARTING WITH 'B' AND first_name STARTING 'R'

SELECT emp_no FROM employee WHERE salary !< 100000

SELECT emp_no FROM employee WHERE salary !> 30000 AND job_grade != 5

SELECT emp_no FROM employee WHERE (salary >= 50000 AND salary <= 60000) OR job_code = 'VP'

SELECT emp_no FROM employee WHERE NOT (salary < 50000 OR job_grade = 4)

SELECT emp_no FROM employee WHERE salary BETWEEN 40000 AND 50000

SELECT emp_no FROM employee WHERE salary NOT BETWEEN 40000 AND 200000

SELECT last_name FROM employee WHERE last_name LIKE 'B%'

SELECT last_name FROM employee WHERE last_name NOT LIKE '%o%' AND phone_ext LIKE '2__'

SELECT note FROM people WHERE note LIKE '%!%%' ESCAPE '!'

SELECT emp_no FROM employee WHERE phone_ext IS NULL

SELECT name FROM people WHERE city IS NOT NULL

SELECT emp_no FROM employee WHERE dept_no IN ('600', '621', '622')

SELECT d.department FROM department d WHERE EXISTS (SELECT 1 FROM employee e WHERE e.dept_no = d.dept_no AND e.salary > 100000)

SELECT d.department FROM department d WHERE SINGULAR (SELECT * FROM employee e WHERE e.emp_no = d.mngr_no)

SELECT d.department FROM department d WHERE NOT SINGULAR (SELECT emp_no FROM employee e WHERE e.dept_no = d.dept_no)

SELECT emp_no FROM employee WHERE salary > ALL (SELECT salary FROM employee WHERE dept_no = '621')

SELECT emp_no FROM employee WHERE salary = ANY (SELECT max_salary FROM job)

SELECT emp_no FROM employee WHERE salary < SOME (SELECT min_salary FROM job WHERE job_code = 'Eng')

SELECT e.emp_no, (SELECT d.department FROM department d WHERE d.dept_no = e.dept_no) FROM employee e

SELECT emp_no, salary * 1.1, salary / 12, -salary, +salary FROM employee WHERE emp_no < 10

SELECT first_name || ' ' || last_name FROM employee ORDER BY 1

SELECT CAST(salary AS INTEGER), CAST(hire_date AS DATE), CAST(emp_no AS VARCHAR(10)) FROM employee

SELECT CAST(salary AS NUMERIC(15, 2)), CAST(salary AS DOUBLE PRECISION) FROM employee WHERE emp_no = 2

SELECT CAST(last_name AS CHARACTER VARYING(20)), CAST(job_grade AS SMALLINT) FROM employee

SELECT CAST(dept_no AS deptno) FROM employee

SELECT USER, RDB$DB_KEY FROM rdb$database

SELECT 1, 1.5, 'x', NULL, 0x1F FROM rdb$database

SELECT emp_no FROM employee WHERE emp_no = ?

SELECT emp_no FROM employee WHERE emp_no = :emp

SELECT * FROM get_emp_proj(2)

SELECT * FROM dept_budget('100') x

SELECT * FROM org_chart

SELECT o.department, o.emp_cnt FROM org_chart o WHERE o.emp_cnt > 1

SELECT a.last_name FROM employee a WHERE a.dept_no = '600' UNION SELECT b.last_name FROM employee b WHERE b.dept_no = '621'

SELECT job_code FROM job UNION ALL SELECT job_code FROM employee ORDER BY 1

SELECT job_code FROM job union select job_code FROM employee

SELECT emp_no FROM employee e PLAN (e NATURAL)

SELECT emp_no FROM employee e PLAN (e ORDER rdb$primary7) ORDER BY emp_no

SELECT emp_no FROM employee e WHERE emp_no = 2 PLAN (e INDEX (rdb$primary7))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN JOIN (e NATURAL, d INDEX (rdb$primary5))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN MERGE (SORT (e NATURAL), SORT (d NATURAL))

SELECT e.emp_no FROM employee e, department d WHERE e.dept_no = d.dept_no PLAN SORT MERGE (SORT (e NATURAL), SORT (d NATURAL))

SELECT emp_no FROM employee PLAN SORT (employee NATURAL)

SELECT emp_no FROM employee e PLAN (x NATURAL)

SELECT emp_no FROM employee WHERE emp_no = 2 FOR UPDATE

SELECT emp_no, salary FROM employee WHERE emp_no = 2 FOR UPDATE OF salary

SELECT ~emp_no FROM employee

SELECT UPPER(last_name) FROM employee

SELECT emp_no FROM employee WHERE hire_date > CURRENT_DATE

SELECT * FROM (SELECT emp_no FROM employee) x

SELECT CASE WHEN salary > 100000 THEN 'high' ELSE 'low' END FROM employee

SELECT emp_no FROM employee;

SELECT emp_no FROM employee;;

SELECT name, COUNT(*) FROM people GROUP BY name

SELECT DISTINCT city, score FROM people

SELECT p.name, v.place FROM people p LEFT JOIN visits v ON v.person_id = p.id ORDER BY p.id, v.day_no

SELECT name FROM people WHERE name = 'O''Brien' OR note = 'say "hi"'

SELECT "Note", price FROM "O'Brien"

SELECT name FROM people WHERE score IS NULL OR born IS NULL

SELECT id FROM people WHERE note CONTAINING '''' OR note = ''

SELECT 0 AS "TRUE", 1 AS "BOOLEAN", 2 AS "OVER", 3 AS "OFFSET", 4 AS "SCROLL", 5 AS "INSERTING" FROM RDB$DATABASE

SELECT name FROM "" x
