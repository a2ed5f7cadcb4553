-- Whole SQL-92 SELECT statements: the queries an export reads its rows with,
-- over the tests' sample database (tests/fixtures/sample_db.py), and the
-- forms of the standard's query expression: joins of every kind, grouping,
-- sub-queries, CASE, CAST, EXTRACT, set operators, and reports in the
-- shape of a decision-support benchmark's (pricing summaries, shipping
-- priorities, order counts per customer, top spenders) written for the
-- sample database's customers, orders and order lines.
-- Source: written for this project's tests after the forms the SQL-92
-- standard (ISO/IEC 9075:1992) gives the query expression. Licence: the
-- project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM customers

SELECT id, name FROM customers WHERE city = 'Berlin'

SELECT c.id, c.name AS customer, c.city town FROM customers c ORDER BY c.name DESC

SELECT DISTINCT city FROM customers WHERE city IS NOT NULL ORDER BY city

SELECT ALL customer_id FROM orders ORDER BY customer_id ASC

SELECT 1

SELECT 1 + 2 AS three, 'x' || 'y' AS xy

SELECT id, name FROM customers WHERE id = 1;

SELECT customers.* FROM customers WHERE customers.active = 1

SELECT c.*, o.id AS order_id FROM customers c, orders o WHERE o.customer_id = c.id ORDER BY o.id

SELECT c.name, o.id, o.total
FROM customers c
INNER JOIN orders o ON o.customer_id = c.id
ORDER BY o.id

SELECT c.name, o.id FROM customers c JOIN orders o ON o.customer_id = c.id ORDER BY 2

SELECT c.name, o.id FROM customers c LEFT OUTER JOIN orders o ON o.customer_id = c.id ORDER BY c.id, o.id

SELECT c.name, o.id FROM customers c LEFT JOIN orders o ON o.customer_id = c.id WHERE o.id IS NULL

SELECT o.id, c.name FROM orders o RIGHT OUTER JOIN customers c ON c.id = o.customer_id

SELECT o.id, c.name FROM orders o RIGHT JOIN customers c ON c.id = o.customer_id AND c.active = 1

SELECT c.id, o.id FROM customers c FULL OUTER JOIN orders o ON o.customer_id = c.id

SELECT c.id, o.id FROM customers c FULL JOIN orders o ON o.customer_id = c.id AND o.total > 100

SELECT c.id, l.line_no FROM customers c CROSS JOIN order_lines l WHERE l.qty > 4

SELECT o.id, l.line_no, l.product, l.qty * l.price AS amount
FROM orders o
JOIN order_lines l ON l.order_id = o.id
WHERE l.qty > 0 AND (l.price < 10 OR l.product LIKE 'C%')
ORDER BY o.id, l.line_no

SELECT c.name, o.id, l.product
FROM customers c
JOIN orders o ON o.customer_id = c.id
LEFT JOIN order_lines l ON l.order_id = o.id
ORDER BY c.name, o.id, l.line_no

SELECT c.name, l.product
FROM customers c JOIN orders o JOIN order_lines l ON l.order_id = o.id ON o.customer_id = c.id

SELECT c.name, x.id FROM customers c LEFT JOIN (orders x JOIN order_lines y ON y.order_id = x.id) ON x.customer_id = c.id

SELECT t1.id FROM customers t1, orders t2 JOIN order_lines t3 ON t3.order_id = t2.id WHERE t2.customer_id = t1.id

SELECT c.name, COUNT(*) AS n, SUM(o.total) AS total
FROM customers c JOIN orders o ON o.customer_id = c.id
GROUP BY c.name
HAVING COUNT(*) > 1

SELECT customer_id, COUNT(DISTINCT id), MIN(total), MAX(total), AVG(total) FROM orders GROUP BY customer_id

SELECT product, SUM(qty) FROM order_lines GROUP BY product HAVING SUM(qty) >= 5 ORDER BY 2 DESC, 1

SELECT city, COUNT(*) FROM customers GROUP BY city

SELECT COUNT(*) FROM customers HAVING COUNT(*) > 0

SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders)

SELECT id FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id)

SELECT id FROM customers c WHERE NOT EXISTS (SELECT * FROM orders o WHERE o.customer_id = c.id)

SELECT name, (SELECT COUNT(*) FROM orders o WHERE o.customer_id = c.id) AS order_count FROM customers c

SELECT id FROM orders WHERE total > (SELECT AVG(total) FROM orders)

SELECT id FROM customers WHERE id NOT IN (SELECT customer_id FROM orders WHERE total > 100)

SELECT q.customer_id, q.n FROM (SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id) AS q WHERE q.n > 1

SELECT q.cid FROM (SELECT customer_id AS cid FROM orders) q ORDER BY 1

SELECT x.n FROM (SELECT y.n FROM (SELECT COUNT(*) AS n FROM orders) y) x

SELECT id FROM orders WHERE total > ALL (SELECT total FROM orders WHERE customer_id = 2)

SELECT id FROM orders WHERE total = SOME (SELECT MAX(total) FROM orders)

SELECT id FROM orders WHERE total < ANY (SELECT total FROM orders WHERE total IS NOT NULL)

SELECT id FROM customers UNION SELECT customer_id FROM orders

SELECT id FROM customers UNION ALL SELECT customer_id FROM orders ORDER BY 1

SELECT id FROM customers EXCEPT SELECT customer_id FROM orders

SELECT id FROM customers INTERSECT SELECT customer_id FROM orders

SELECT id FROM customers EXCEPT ALL SELECT customer_id FROM orders

SELECT customer_id FROM orders INTERSECT ALL SELECT id FROM customers

(SELECT id FROM customers WHERE id < 3) UNION (SELECT customer_id FROM orders)

SELECT id FROM customers UNION (SELECT customer_id FROM orders EXCEPT SELECT 1)

SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders UNION SELECT 4)

SELECT id,
       CASE WHEN total > 1000 THEN 'large' WHEN total > 100 THEN 'medium' ELSE 'small' END AS order_size
FROM orders

SELECT name, CASE city WHEN 'Berlin' THEN 'DE' WHEN 'Zürich' THEN 'CH' END AS country FROM customers

SELECT id, CAST(total AS INTEGER) AS whole, CAST(id AS CHAR(5)) AS code FROM orders

SELECT id, CAST(total AS DECIMAL(18, 2)) FROM orders

SELECT id, CAST(ordered AS DATE) FROM orders

SELECT id, EXTRACT(YEAR FROM created) AS y FROM customers WHERE created IS NOT NULL

SELECT EXTRACT(MONTH FROM ordered) AS m, COUNT(*) FROM orders GROUP BY EXTRACT(MONTH FROM ordered)

SELECT name, SUBSTRING(name FROM 1 FOR 3) AS short FROM customers

SELECT UPPER(name), LOWER(city), CHAR_LENGTH(name) FROM customers

SELECT COALESCE(city, '-') AS city, NULLIF(credit, 0) AS credit FROM customers

SELECT name || ' (' || COALESCE(city, '?') || ')' AS label FROM customers ORDER BY label

SELECT order_id, qty * price AS amount, - qty AS neg, price / 2 AS half FROM order_lines

SELECT CURRENT_USER, SESSION_USER

SELECT id FROM orders WHERE ordered < {ts '2021-01-01 00:00:00'}

SELECT id FROM customers WHERE created > {d '2000-01-01'}

SELECT id FROM customers WHERE id = ? OR name = :name

SELECT n = name FROM customers

SELECT name 'customer name' FROM customers

SELECT "line id", "the ""text""" FROM "order 'details"""

SELECT d."line id" FROM "order 'details""" AS d WHERE d."the ""text""" IS NOT NULL

SELECT customer_id, name, order_count, total FROM customer_totals ORDER BY customer_id

SELECT COUNT, SUM FROM totals

SELECT MAX(x.total) FROM (SELECT customer_id, SUM(total) AS total FROM orders GROUP BY customer_id) x

SELECT l.product,
       SUM(l.qty) AS sum_qty,
       SUM(l.qty * l.price) AS sum_base_price,
       AVG(l.qty) AS avg_qty,
       AVG(l.price) AS avg_price,
       COUNT(*) AS count_order
FROM order_lines l
WHERE l.price <= 100
GROUP BY l.product
ORDER BY l.product

SELECT o.id, SUM(l.qty * l.price) AS revenue, o.ordered
FROM customers c
JOIN orders o ON o.customer_id = c.id
JOIN order_lines l ON l.order_id = o.id
WHERE c.active = 1 AND o.ordered < {ts '2022-01-01 00:00:00'}
GROUP BY o.id, o.ordered
ORDER BY revenue DESC, o.ordered

SELECT CASE WHEN o.total >= 100 THEN 'high' ELSE 'low' END AS priority, COUNT(*) AS order_count
FROM orders o
WHERE EXISTS (SELECT * FROM order_lines l WHERE l.order_id = o.id AND l.qty > 1)
GROUP BY CASE WHEN o.total >= 100 THEN 'high' ELSE 'low' END
ORDER BY 1

SELECT c_count, COUNT(*) AS custdist
FROM (SELECT c.id, COUNT(o.id) AS c_count
      FROM customers c LEFT OUTER JOIN orders o ON c.id = o.customer_id AND o.note NOT LIKE '%line%'
      GROUP BY c.id) AS c_orders
GROUP BY c_count
ORDER BY custdist DESC, c_count DESC

SELECT c.id, c.name, SUM(l.qty * l.price) AS revenue, c.credit, c.city
FROM customers c, orders o, order_lines l
WHERE o.customer_id = c.id AND l.order_id = o.id AND l.price > 10
GROUP BY c.id, c.name, c.credit, c.city
ORDER BY revenue DESC

SELECT 100.00 * SUM(CASE WHEN l.product LIKE 'C%' THEN l.qty * l.price ELSE 0 END) / SUM(l.qty * l.price) AS promo_revenue
FROM order_lines l

SELECT c.name, c.id, o.id, o.ordered, o.total, SUM(l.qty)
FROM customers c, orders o, order_lines l
WHERE o.id IN (SELECT order_id FROM order_lines GROUP BY order_id HAVING SUM(qty) > 5)
  AND c.id = o.customer_id AND o.id = l.order_id
GROUP BY c.name, c.id, o.id, o.ordered, o.total
ORDER BY o.total DESC, o.ordered

SELECT l.product, COUNT(DISTINCT o.customer_id) AS buyers
FROM order_lines l JOIN orders o ON o.id = l.order_id
WHERE l.product NOT LIKE 'T%' AND l.qty NOT IN (3, 4)
GROUP BY l.product
ORDER BY buyers DESC, l.product

SELECT SUM(l.price * l.qty) / 7.0 AS avg_yearly
FROM order_lines l
WHERE l.qty < (SELECT 0.2 * AVG(l2.qty) FROM order_lines l2 WHERE l2.product = l.product)

SELECT c.city, COUNT(*) AS numcust, SUM(c.credit) AS totacctbal
FROM customers c
WHERE c.credit > (SELECT AVG(credit) FROM customers WHERE credit > 0)
  AND NOT EXISTS (SELECT * FROM orders o WHERE o.customer_id = c.id)
GROUP BY c.city
ORDER BY c.city

SELECT a.id FROM customers a WHERE a.id = 1 END-EXEC

SELECT * FROM customers;;

SELECT TOP 5 * FROM customers

SELECT * FROM customers FETCH FIRST 5 ROWS ONLY

WITH big AS (SELECT * FROM orders WHERE total > 100) SELECT * FROM big

SELECT * FROM customers NATURAL JOIN orders

SELECT * FROM customers JOIN orders USING (id)

SELECT id FROM customers UNION CORRESPONDING SELECT id FROM orders

SELECT city, COUNT(*) FROM customers GROUP BY city WITH ROLLUP

SELECT * FROM (SELECT id FROM customers)

SELECT * FROM (customers) c

SELECT * FROM customers c JOIN orders o

SELECT * FROM customers CROSS JOIN orders ON 1 = 1

SELECT id INTO copy FROM customers

SELECT id FROM customers ORDER BY id UNION SELECT 1

SELECT id FROM customers WHERE created > DATE '2000-01-01'

SELECT [name] FROM customers

SELECT * FROM a.b.c.d.e

SELECT "Quantity", "MixedCase"."Id" FROM (SELECT 1 AS "Quantity", 2 AS "Id") AS "MixedCase"

SELECT N'x', X'1F', B'01' FROM customers

SELECT a FROM "" x

SELECT a AS "" FROM t
