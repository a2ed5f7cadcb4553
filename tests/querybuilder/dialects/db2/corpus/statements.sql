-- Whole DB2 SELECT statements over the fixture (fixture.sql) in forms that
-- Apache Derby runs too: FETCH FIRST and NEXT, the statement tail (FOR READ
-- ONLY, FOR FETCH ONLY, FOR UPDATE OF, WITH UR/CS/RS/RR), VALUES with column
-- lists, the set operators, NULLS FIRST and LAST, quantified sub-queries,
-- joins, grouping, CASE, CAST, '||'; last the forms the grammar refuses.
-- Source: written for this project's tests after the forms IBM's public DB2
-- SQL reference (subselect, fullselect, select-statement) documents.
-- Licence: the project's own.

SELECT * FROM emp

SELECT id, name FROM emp ORDER BY id

SELECT DISTINCT dept FROM emp

SELECT ALL dept FROM emp

SELECT e.* FROM emp e

SELECT emp.id, emp.name AS who, salary pay FROM emp

SELECT id FROM emp ORDER BY id FETCH FIRST 2 ROWS ONLY

SELECT id FROM emp ORDER BY id DESC FETCH FIRST ROW ONLY

SELECT id FROM emp ORDER BY id FETCH NEXT 3 ROWS ONLY

SELECT id FROM emp FOR READ ONLY

SELECT id FROM emp FOR FETCH ONLY

SELECT id, name FROM emp FOR UPDATE OF name

SELECT id, name FROM emp FOR UPDATE

SELECT id FROM emp WITH UR

SELECT id FROM emp WITH CS

SELECT id FROM emp WITH RS

SELECT id FROM emp WITH RR

SELECT id FROM emp FOR READ ONLY WITH UR

SELECT * FROM (VALUES (1, 'a'), (2, 'b')) AS v (n, s)

SELECT * FROM (VALUES 1, 2, 3) AS v (n)

SELECT n + 1 FROM (VALUES (1, 2)) v (n, m) WHERE m = 2

SELECT a FROM t UNION SELECT a FROM u

SELECT a FROM t UNION ALL SELECT a FROM u

SELECT a FROM t EXCEPT SELECT a FROM u

SELECT a FROM t EXCEPT ALL SELECT a FROM u

SELECT a FROM t INTERSECT SELECT a FROM u

SELECT a FROM t INTERSECT ALL SELECT a FROM u

(SELECT a FROM t) UNION (SELECT a FROM u) ORDER BY 1

SELECT a FROM t ORDER BY a NULLS FIRST

SELECT a FROM t ORDER BY a DESC NULLS LAST

SELECT a, b FROM t ORDER BY b ASC NULLS FIRST, a

SELECT id FROM emp WHERE salary > ALL (SELECT salary FROM emp WHERE dept = 20)

SELECT id FROM emp WHERE dept = ANY (SELECT id FROM dept WHERE boss IS NOT NULL)

SELECT id FROM emp WHERE dept = SOME (SELECT id FROM dept)

SELECT id FROM emp WHERE dept IN (SELECT id FROM dept WHERE dname LIKE 'S%')

SELECT id FROM emp WHERE dept NOT IN (10, 30)

SELECT dname FROM dept d WHERE EXISTS (SELECT 1 FROM emp e WHERE e.dept = d.id)

SELECT dname FROM dept d WHERE NOT EXISTS (SELECT 1 FROM emp e WHERE e.dept = d.id)

SELECT e.name, d.dname FROM emp e INNER JOIN dept d ON e.dept = d.id

SELECT e.name, d.dname FROM emp e LEFT JOIN dept d ON e.dept = d.id

SELECT e.name, d.dname FROM emp e LEFT OUTER JOIN dept d ON e.dept = d.id

SELECT e.name, d.dname FROM emp e RIGHT JOIN dept d ON e.dept = d.id

SELECT e.name, d.dname FROM emp e JOIN dept d ON e.dept = d.id JOIN emp b ON b.id = d.boss

SELECT t.a, u.c FROM t CROSS JOIN u

SELECT * FROM (emp e JOIN dept d ON e.dept = d.id)

SELECT * FROM emp, dept WHERE emp.dept = dept.id

SELECT dept, COUNT(*), SUM(salary), AVG(salary), MIN(name), MAX(hired) FROM emp GROUP BY dept

SELECT dept, COUNT(DISTINCT salary) FROM emp GROUP BY dept HAVING COUNT(*) > 1

SELECT x.dept, x.n FROM (SELECT dept, COUNT(*) AS n FROM emp GROUP BY dept) AS x WHERE x.n > 1

SELECT x.k FROM (SELECT id FROM emp) x (k)

SELECT CASE WHEN salary > 4500 THEN 'high' WHEN salary IS NULL THEN 'none' ELSE 'low' END FROM emp

SELECT CASE dept WHEN 10 THEN 'ten' ELSE 'other' END FROM emp

SELECT CAST(salary AS INTEGER), CAST(id AS CHAR(5)), CAST(id AS VARCHAR(5)) FROM emp

SELECT name || '/' || CAST(dept AS VARCHAR(5)) FROM emp

SELECT COALESCE(name, '?'), NULLIF(dept, 10) FROM emp

SELECT id FROM emp WHERE name LIKE 'O''%' OR name IS NULL

SELECT id FROM emp WHERE salary BETWEEN 4000 AND 5000 AND NOT dept = 20

SELECT id FROM emp WHERE hired < DATE('2004-01-01')

SELECT id, YEAR(hired), MONTH(hired), DAY(hired) FROM emp WHERE hired IS NOT NULL

SELECT id FROM emp WHERE (salary + 100) * 2 > 9000 OR id = 5

SELECT -id, id / 2, id * 3 - 1 FROM emp

SELECT UPPER(name), LOWER(name), LENGTH(name), SUBSTR(name, 1, 2) FROM emp

SELECT id FROM emp WHERE id <> 1 AND id != 2

SELECT (SELECT MAX(salary) FROM emp) FROM sysibm.sysdummy1

SELECT 1 FROM SYSIBM.SYSDUMMY1

SELECT "ID", "NAME" FROM "EMP"

SELECT id FROM emp;

SELECT id
FROM emp -- the whole table
WHERE /* no condition */ 1 = 1

SELECT CURRENT DATE - CURRENT DATE FROM sysibm.sysdummy1

SELECT id FROM emp WHERE id = ?

SELECT a FROM t WHERE (a = 1 AND b = 'x') OR a IS NULL

SELECT ROW_NUMBER() OVER (ORDER BY id) FROM emp

SELECT id FROM emp ORDER BY id OFFSET 1 ROWS

SELECT id FROM emp WHERE name = 'a' ESCAPE '!'

SELECT id FROM emp NATURAL JOIN dept

SELECT X'41', x'4a42' FROM emp

SELECT id FROM "" x
