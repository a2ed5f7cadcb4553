-- Whole T-SQL SELECT statements: the queries an export reads its rows with,
-- over the tests' sample database (tests/fixtures/sample_db.py) and over
-- the forms SQL Server's SELECT syntax documents (TOP, INTO, hints, COMPUTE,
-- FOR XML, OPTION, full-text tables, four-part names).
-- Source: written for this project's tests after the forms the SQL Server
-- language reference documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM customers

SELECT id, name FROM customers WHERE city = 'Berlin'

SELECT c.id, c.name AS customer, c.city town FROM customers c ORDER BY c.name DESC

SELECT DISTINCT city FROM customers WHERE city IS NOT NULL ORDER BY city

SELECT c.name, o.id, o.total
FROM customers c
INNER JOIN orders o ON o.customer_id = c.id
ORDER BY o.id

SELECT c.name, o.id FROM customers c LEFT OUTER JOIN orders o ON o.customer_id = c.id ORDER BY c.id, o.id

SELECT c.name, COUNT(*) AS n, SUM(o.total) AS total
FROM customers c JOIN orders o ON o.customer_id = c.id
GROUP BY c.name
HAVING COUNT(*) > 1

SELECT o.id, l.line_no, l.product, l.qty * l.price AS amount
FROM orders o
JOIN order_lines l ON l.order_id = o.id
WHERE l.qty > 0 AND (l.price < 10 OR l.product LIKE 'W%')
ORDER BY o.id, l.line_no

SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders)

SELECT id FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id)

SELECT id FROM customers c WHERE NOT EXISTS (SELECT * FROM orders o WHERE o.customer_id = c.id)

SELECT name, (SELECT COUNT(*) FROM orders o WHERE o.customer_id = c.id) AS order_count FROM customers c

SELECT id FROM orders WHERE total > (SELECT AVG(total) FROM orders)

SELECT id FROM customers WHERE id NOT IN (SELECT customer_id FROM orders WHERE total > 100)

SELECT q.customer_id, q.n FROM (SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id) AS q WHERE q.n > 1

SELECT q.cid FROM (SELECT customer_id AS cid FROM orders) q ORDER BY 1

SELECT id FROM customers UNION SELECT customer_id FROM orders

SELECT id FROM customers UNION ALL SELECT customer_id FROM orders ORDER BY 1

SELECT id FROM customers EXCEPT SELECT customer_id FROM orders

SELECT id FROM customers INTERSECT SELECT customer_id FROM orders

(SELECT id FROM customers WHERE id < 3) UNION (SELECT customer_id FROM orders)

SELECT id FROM customers WHERE id = 1 UNION SELECT id FROM customers WHERE id = 2 UNION ALL SELECT id FROM customers WHERE id = 3

WITH big AS (SELECT customer_id, total FROM orders WHERE total > 100)
SELECT c.name, big.total FROM customers c JOIN big ON big.customer_id = c.id

WITH a (x) AS (SELECT id FROM customers), b AS (SELECT x FROM a WHERE x > 1)
SELECT x FROM b ORDER BY x

SELECT c.name, t.order_count FROM customers c JOIN customer_totals t ON t.customer_id = c.id

SELECT [id], [name] FROM [customers] WHERE [city] = 'Berlin'

SELECT [line id] FROM [order 'details"]

SELECT c.id, o.id FROM customers c CROSS JOIN orders o WHERE c.id = 1 ORDER BY o.id

SELECT a.id, b.id FROM customers a, customers b WHERE a.id < b.id ORDER BY a.id, b.id

SELECT c.id FROM customers c JOIN orders o JOIN order_lines l ON l.order_id = o.id ON o.customer_id = c.id

SELECT c.name, o.id FROM customers c LEFT JOIN (orders o JOIN order_lines l ON l.order_id = o.id) ON o.customer_id = c.id

SELECT CASE WHEN credit > 0 THEN 'plus' WHEN credit < 0 THEN 'minus' ELSE 'none' END AS sign FROM customers

SELECT id, COALESCE(city, 'unknown') AS city FROM customers ORDER BY id

SELECT customer_id, MAX(total) - MIN(total) AS spread FROM orders GROUP BY customer_id ORDER BY customer_id

SELECT id FROM orders WHERE total BETWEEN 1 AND 1000 AND note IS NOT NULL

SELECT id FROM orders WHERE total > ALL (SELECT credit FROM customers WHERE credit IS NOT NULL)

SELECT id FROM orders WHERE total = ANY (SELECT total FROM orders WHERE id = 10)

SELECT id FROM orders WHERE total > SOME (SELECT total FROM orders)

SELECT TOP 10 * FROM orders ORDER BY total DESC

SELECT TOP 10 PERCENT WITH TIES id, total FROM orders ORDER BY total

SELECT TOP (5) id FROM customers

SELECT ALL name FROM customers

SELECT id, name INTO #saved FROM customers

SELECT n = COUNT(*) FROM orders

SELECT 'x' = 1, [y] = 2

SELECT a AS b, c d, e 'f', g AS [h], i AS N'j' FROM t

SELECT t.* FROM dbo.t

SELECT s.* , u.x FROM srv.db.dbo.s, db..u

SELECT * FROM .t

SELECT * FROM t WITH (NOLOCK)

SELECT * FROM dbo.Orders o WITH (NOLOCK, INDEX(ix_orders, 2)), dbo.Lines l WITH (INDEX = ix_lines) WHERE o.id = l.order_id

SELECT * FROM t (NOLOCK)

SELECT * FROM dbo.fn_items(1, 'a') AS i

SELECT * FROM OPENQUERY(remote, 'SELECT 1') q

SELECT * FROM @@fn()

SELECT k.[KEY], k.[RANK] FROM CONTAINSTABLE(docs, *, 'word', 10) AS k

SELECT k.[KEY] FROM FREETEXTTABLE(dbo.docs, body, N'some words') k

SELECT a FROM t FOR XML AUTO, ELEMENTS

SELECT a FROM t FOR XML RAW, XMLDATA, BINARY BASE64

SELECT a FROM t FOR BROWSE

SELECT a FROM t OPTION (FAST 10, MAXDOP 2, HASH JOIN)

SELECT a FROM t ORDER BY a OPTION (FORCE ORDER, KEEP PLAN, EXPAND VIEWS, ROBUST PLAN, KEEPFIXED PLAN, ORDER GROUP, CONCAT UNION, MERGE UNION, LOOP JOIN)

SELECT a, b FROM t ORDER BY a COMPUTE SUM(b), COUNT(b) BY a

SELECT a FROM t COMPUTE AVG(a), MAX(a), MIN(a), STDEV(a), STDEVP(a), VAR(a), VARP(a)

SELECT a FROM t GROUP BY ALL a, b WITH ROLLUP

SELECT a, SUM(b) FROM t GROUP BY a WITH CUBE

SELECT a FROM t1 LEFT HASH JOIN t2 ON t1.id = t2.id RIGHT OUTER MERGE JOIN t3 ON t3.id = t2.id FULL LOOP JOIN t4 ON 1 = 1 INNER REMOTE JOIN t5 ON 1 = 1

SELECT a FROM t;

SELECT a FROM t
GO

SELECT a FROM t ORDER BY a FOR XML AUTO OPTION (MAXDOP 1);
GO
GO

SELECT * FROM (SELECT 1 AS x) AS q (y)

SELECT DISTINCT(a) FROM t

SELECT TOP 10 -1 FROM t

SELECT FROM t

SELECT * FROM

SELECT o.id, ROW_NUMBER() OVER (PARTITION BY o.customer_id ORDER BY o.total DESC) AS rn FROM orders o

SELECT CAST(total AS varchar(20)) + ' EUR' AS t, CONVERT(varchar(10), ordered, 120) AS d FROM orders

SELECT name COLLATE Latin1_General_CI_AS FROM customers

SELECT * FROM t ORDER BY a OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY

SELECT * FROM t PIVOT (SUM(x) FOR y IN ([1], [2])) AS p

SELECT CAST(a AS varchar(max)) FROM t

SELECT * FROM t CROSS APPLY dbo.fn(t.id) f

SELECT a FROM t WHERE x = 1 OPTION (MAXDOP 1) FOR XML AUTO

SELECT a FROM t ORDER BY a;;

SELECT a FROM t COMPUTE SUM(a) ORDER BY a

SELECT * FROM t WITH (INDEX(a, b, c))

SELECT * FROM (SELECT 1 AS x)

SELECT * FROM (a JOIN b ON a.x = b.x) g

SELECT a FROM t JOIN u JOIN v ON 1 = 1

SELECT * FROM a.b.c.d.e

SELECT [Precision], [Cursor], [Merge] FROM [Table]

SELECT a FROM [] x

SELECT t."" FROM t

SELECT a AS [] FROM t

SELECT N'x', X'1F' FROM customers
