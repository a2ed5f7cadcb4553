-- Whole MySQL SELECT statements over the fixture (fixture.sql): the select
-- list and its aliases, FROM with joins and derived tables, WHERE, GROUP BY
-- with ROLLUP, HAVING, ORDER BY, the three LIMIT forms, UNION, the select
-- mode and options, INTO OUTFILE and DUMPFILE, PROCEDURE, the locking
-- clauses, comments and executable comments; last the forms the grammar
-- does not read.
-- Source: written for this project's tests after the forms MySQL's public
-- SQL reference (SELECT statement, JOIN clause, UNION clause, subqueries)
-- documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM t

SELECT a, b, c FROM t

SELECT *, a FROM t

SELECT t.* FROM t

SELECT corpus.t.a FROM corpus.t

SELECT a AS first, b second, c AS 'third', s 'fourth' FROM t

SELECT a AS `with blank`, b AS "dq alias" FROM t

SELECT a + 1 AS n FROM t WHERE a IS NOT NULL

SELECT DISTINCT a FROM t

SELECT DISTINCTROW s, v FROM t

SELECT ALL a FROM t

SELECT HIGH_PRIORITY a FROM t

SELECT DISTINCT HIGH_PRIORITY STRAIGHT_JOIN a FROM t

SELECT SQL_SMALL_RESULT a, COUNT(*) FROM t GROUP BY a

SELECT SQL_BIG_RESULT SQL_BUFFER_RESULT a FROM t

SELECT SQL_CALC_FOUND_ROWS id FROM customers LIMIT 2

SELECT SQL_NO_CACHE id FROM customers

SELECT SQL_CACHE id FROM customers

SELECT `key`, `date`, `count`, `year` FROM t

SELECT key, date, count, year FROM t

SELECT * FROM `order items`

SELECT sku, qty * price AS total FROM `order items` WHERE qty > 1

SELECT id, name FROM customers WHERE city = 'Berlin'

SELECT id FROM customers WHERE city IS NULL

SELECT id FROM customers WHERE note LIKE '%\\%'

SELECT id FROM customers WHERE note = 'C:\\temp\\'

SELECT id FROM customers WHERE note LIKE '%\'single\''

SELECT id FROM customers WHERE note LIKE '%"quoted"%'

SELECT id FROM customers WHERE name = "Bob"

SELECT id FROM customers WHERE name = N'Bob'

SELECT id FROM customers WHERE name = _utf8mb4'Alice'

SELECT id FROM customers WHERE name = _utf8mb4 'Alice' COLLATE utf8mb4_general_ci

SELECT id FROM customers WHERE name = _utf8mb4'alice' COLLATE utf8mb4_bin

SELECT id FROM customers WHERE name <=> 'Bob'

SELECT id FROM customers WHERE NOT (city <=> NULL)

SELECT id FROM orders WHERE amount BETWEEN 50 AND 300

SELECT id FROM orders WHERE status IN ('paid', 'open') AND amount > 90

SELECT id FROM orders WHERE placed > {d '2024-01-31'}

SELECT id FROM orders WHERE placed >= CURRENT_DATE - INTERVAL 100 YEAR

SELECT id, amount DIV 10, amount MOD 10 FROM orders

SELECT id FROM orders WHERE id = 13--1

SELECT id FROM orders WHERE id = 13 -- the comment runs to the line end
OR id = 10

SELECT id FROM orders # a comment
WHERE id > 12

SELECT /* a comment */ id FROM orders /* a /* comment */ WHERE id = 11

SELECT /*! STRAIGHT_JOIN */ id FROM orders

SELECT /*!50100 SQL_NO_CACHE */ id FROM orders /*!40000 WHERE id > 12 */

SELECT customer_id, COUNT(*) AS n, SUM(amount) FROM orders GROUP BY customer_id

SELECT customer_id, COUNT(*) FROM orders GROUP BY customer_id HAVING COUNT(*) > 1

SELECT status, customer_id, SUM(amount) FROM orders GROUP BY status, customer_id WITH ROLLUP

SELECT status, COUNT(*) FROM orders GROUP BY status WITH ROLLUP

SELECT customer_id, GROUP_CONCAT(id) FROM orders GROUP BY customer_id

SELECT customer_id, GROUP_CONCAT(DISTINCT amount) FROM orders GROUP BY customer_id

SELECT customer_id, GROUP_CONCAT(DISTINCT status ORDER BY status DESC SEPARATOR '|') FROM orders GROUP BY customer_id

SELECT GROUP_CONCAT(sku, ':', qty ORDER BY sku SEPARATOR '; ') FROM `order items`

SELECT id, amount FROM orders ORDER BY amount DESC, id

SELECT id FROM orders ORDER BY placed, id DESC LIMIT 3

SELECT id FROM orders ORDER BY id LIMIT 2

SELECT id FROM orders ORDER BY id LIMIT 1, 2

SELECT id FROM orders ORDER BY id LIMIT 2 OFFSET 1

SELECT id FROM orders ORDER BY id LIMIT 95, 18446744073709551615

SELECT id FROM orders ORDER BY id LIMIT 0

SELECT c.name, o.id FROM customers c JOIN orders o ON o.customer_id = c.id

SELECT c.name, o.id FROM customers AS c INNER JOIN orders AS o ON o.customer_id = c.id

SELECT c.name, o.id FROM customers c LEFT JOIN orders o ON o.customer_id = c.id

SELECT c.name, o.id FROM customers c LEFT OUTER JOIN orders o ON o.customer_id = c.id AND o.status = 'paid'

SELECT c.name, o.id FROM orders o RIGHT JOIN customers c ON o.customer_id = c.id

SELECT c.name, o.id FROM customers c, orders o WHERE o.customer_id = c.id

SELECT COUNT(*) FROM customers CROSS JOIN orders

SELECT c.name, i.sku FROM customers c JOIN orders o JOIN `order items` i ON i.order_id = o.id ON o.customer_id = c.id

SELECT c.name, i.sku FROM (customers c JOIN orders o ON o.customer_id = c.id) JOIN `order items` i ON i.order_id = o.id

SELECT c.name, i.sku FROM customers c JOIN orders o ON o.customer_id = c.id LEFT JOIN `order items` i ON i.order_id = o.id

SELECT q.customer_id, q.n FROM (SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id) q

SELECT q.n FROM (SELECT COUNT(*) AS n FROM orders) AS q WHERE q.n > 1

SELECT id FROM big_orders

SELECT id, twice(id) FROM orders

SELECT id, corpus.twice(id) FROM orders

SELECT id, (SELECT name FROM customers WHERE customers.id = orders.customer_id) AS who FROM orders

SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders WHERE status = 'paid')

SELECT id FROM customers WHERE EXISTS (SELECT 1 FROM orders WHERE orders.customer_id = customers.id)

SELECT id FROM customers WHERE id > ALL (SELECT customer_id FROM orders WHERE customer_id < 3)

SELECT id FROM customers UNION SELECT customer_id FROM orders

SELECT id FROM customers UNION ALL SELECT customer_id FROM orders

SELECT id FROM customers WHERE id < 3 UNION SELECT id FROM orders WHERE id > 13 ORDER BY 1

(SELECT id FROM customers ORDER BY id LIMIT 2) UNION (SELECT id FROM orders ORDER BY id DESC LIMIT 2)

(SELECT id FROM customers) UNION ALL (SELECT id FROM customers) UNION SELECT 99

SELECT (SELECT 1)

SELECT 1

SELECT 1 + 1, 'x', NULL

SELECT 'a' 'b'

SELECT CURRENT_DATE() IS NOT NULL

SELECT CAST(amount AS SIGNED), CAST(placed AS CHAR(10)), CONVERT(status USING utf8mb4) FROM orders

SELECT EXTRACT(YEAR FROM placed) AS y, COUNT(*) FROM orders GROUP BY EXTRACT(YEAR FROM placed)

SELECT CASE status WHEN 'paid' THEN 1 ELSE 0 END AS paid FROM orders

SELECT LEFT(name, 1), RIGHT(name, 2) FROM customers

SELECT IF(amount > 100, 'big', 'small') FROM orders

SELECT id FROM orders WHERE amount = ?

SELECT id FROM orders WHERE id = @v

SELECT id FROM orders FOR UPDATE

SELECT id FROM orders WHERE id > 10 LIMIT 1 LOCK IN SHARE MODE

SELECT id INTO OUTFILE '/tmp/tarnwick-corpus.txt' FROM orders

SELECT id, status INTO OUTFILE '/tmp/tarnwick-corpus.csv' FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '"' ESCAPED BY '\\' LINES STARTING BY '>' TERMINATED BY '\n' FROM orders

SELECT status INTO OUTFILE '/tmp/tarnwick-corpus.tsv' LINES TERMINATED BY '\r\n' FROM orders

SELECT name INTO DUMPFILE '/tmp/tarnwick-corpus.bin' FROM customers WHERE id = 1

SELECT a FROM t PROCEDURE ANALYSE()

SELECT id FROM orders;

SELECT * FROM t WHERE s REGEXP '^O'

SELECT * FROM t WHERE a = 1 XOR b = 2

SELECT s || v FROM t

SELECT * FROM t USE INDEX ()

SELECT * FROM customers FORCE INDEX (PRIMARY) WHERE id = 1

SELECT * FROM customers NATURAL JOIN orders

SELECT * FROM customers c JOIN orders o USING (id)

SELECT * FROM customers STRAIGHT_JOIN orders ON orders.customer_id = customers.id

SELECT id, ROW_NUMBER() OVER (ORDER BY id) FROM orders

WITH q AS (SELECT id FROM orders) SELECT * FROM q

SELECT id FROM customers EXCEPT SELECT customer_id FROM orders

SELECT @@version

SELECT 1 FROM DUAL

SELECT id INTO @v FROM orders LIMIT 1

SELECT id FROM orders LIMIT ?

SELECT id FROM orders FOR UPDATE SKIP LOCKED

SELECT HIGH_PRIORITY DISTINCT id FROM orders

SELECT id FROM orders INTO OUTFILE '/tmp/tarnwick-corpus-late.txt'

SELECT * FROM (SELECT 1)

SELECT id FROM orders; SELECT 1

SELECT 0b0101, 0x1F, b'101'

SELECT name /*M!100300 , city */ FROM customers

SELECT `true`, `false` FROM (SELECT 6 AS `true`, 1 AS `false` UNION ALL SELECT 2, 3) t WHERE `true` > 5

SELECT `false`.a FROM (SELECT 1 AS a) `false`

SELECT a FROM `` x
