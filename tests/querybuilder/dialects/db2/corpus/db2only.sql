-- DB2 SELECT statements in forms Apache Derby does not run (common table
-- expressions, OPTIMIZE FOR, the lock clause, TABLESAMPLE, LATERAL and
-- TABLE, the federated clause, table functions, ONLY and OUTER, labeled
-- durations, special registers, OLAP functions): read and written back.
-- Source: written for this project's tests after the forms IBM's public DB2
-- SQL reference (subselect, fullselect, select-statement, table-reference,
-- labeled durations, special registers, OLAP specification) documents.
-- Licence: the project's own.

WITH x (c1, c2) AS (SELECT 1, 2 FROM sysibm.sysdummy1) SELECT c1 FROM x

WITH a AS (SELECT id FROM emp), b AS (SELECT id FROM a WHERE id > 1) SELECT * FROM b

SELECT id FROM emp OPTIMIZE FOR 10 ROWS

SELECT id FROM emp FOR READ ONLY OPTIMIZE FOR 1 ROW WITH UR

SELECT id FROM emp WITH RR USE AND KEEP EXCLUSIVE LOCKS

SELECT id FROM emp WITH RS USE AND KEEP SHARE LOCKS

SELECT id FROM emp FOR UPDATE OF name, salary WITH RS USE AND KEEP UPDATE LOCKS

SELECT * FROM emp TABLESAMPLE BERNOULLI (10) REPEATABLE (5)

SELECT * FROM emp AS e TABLESAMPLE SYSTEM (50)

SELECT e.name, x.n FROM emp e, LATERAL (SELECT COUNT(*) FROM emp f WHERE f.dept = e.dept) AS x (n)

SELECT e.name, x.n FROM emp e, TABLE (SELECT COUNT(*) AS n FROM emp f WHERE f.dept = e.dept) x

SELECT * FROM TABLE RETURN DATA UNTIL FEDERATED SQLSTATE VALUE '01234' SQLCODE 5, 7, FEDERATED SQLSTATE '02000' WITHIN (SELECT id FROM emp) AS r

SELECT * FROM TABLE (myschema.tf(1, 'a')) AS f

SELECT * FROM TABLE (tf()) f

SELECT * FROM ONLY (emp) e

SELECT * FROM OUTER (emp)

SELECT hired + 3 DAYS - 2 HOURS, hired + 1 YEAR + 2 MONTHS FROM emp

SELECT CURRENT TIMESTAMP + 1 MICROSECOND FROM sysibm.sysdummy1

SELECT CURRENT DATE, CURRENT_DATE, CURRENT SCHEMA, CURRENT SERVER, CURRENT PATH, USER, SESSION_USER FROM sysibm.sysdummy1

SELECT CURRENT DEFAULT TRANSFORM GROUP, CURRENT QUERY OPTIMIZATION, CURRENT ISOLATION, CLIENT APPLNAME FROM sysibm.sysdummy1

SELECT RANK() OVER (PARTITION BY dept ORDER BY salary DESC), DENSE_RANK() OVER (ORDER BY salary) FROM emp

SELECT SUM(salary) OVER (PARTITION BY dept) FROM emp

SELECT LISTAGG(DISTINCT name, ', ') FROM emp

SELECT dept, ARRAY_AGG(DISTINCT name) FROM emp GROUP BY dept

SELECT SUBSTRING(name FROM 2 FOR 3), SUBSTRING(name FROM 2) FROM emp

SELECT CAST(x AS DOUBLE PRECISION), CAST(x AS DECIMAL(10, 2)), CAST(x AS myschema.money) FROM t

SELECT COUNT_BIG(*), STDDEV(salary), VARIANCE(salary) FROM emp

SELECT a CONCAT b FROM t

SELECT {d '2008-06-20'}, {ts '2008-06-20 10:00:00'}, N'x', 0x1F FROM sysibm.sysdummy1

SELECT x = a + 1 FROM t

SELECT * FROM srv.db.s.emp

SELECT db.s.emp.id FROM db.s.emp

SELECT id FROM emp WHERE salary !> 4000 AND dept !< 10

SELECT * FROM emp e JOIN dept d JOIN emp b ON b.id = d.boss ON e.dept = d.id

SELECT id FROM emp FOR UPDATE OF name OPTIMIZE FOR 1 ROW

SELECT SUM(salary) OVER (ORDER BY id ROWS UNBOUNDED PRECEDING) FROM emp

SELECT CAST(name AS VARCHAR(10) FOR BIT DATA) FROM emp

SELECT * FROM emp e TABLESAMPLE BERNOULLI (10) AS x

SELECT * FROM (SELECT 1 FROM emp)

SELECT e. * FROM emp e

SELECT * FROM a.b.c.d.e

SELECT id FROM emp WITH UR WITH UR
