-- Statements in the SQL that many servers share, with the identifier quoting
-- of each (backquotes, brackets, double quotes) and '||', over the sample
-- database (tests/fixtures/sample_db.py).
-- Source: written for this project's tests after the public SQL references of
-- SQL Server, MySQL, PostgreSQL and SQLite (identifier quoting, the
-- concatenation operator). Licence: the project's own.

SELECT `name` || ' (' || `city` || ')' AS `label` FROM `customers` ORDER BY `id`

SELECT c.`name`, o.`total` FROM `customers` AS c JOIN `orders` o ON o.`customer_id` = c.`id` WHERE o.`total` > 10

SELECT [name], "city" FROM [customers] WHERE "city" IS NOT NULL

SELECT `line id`, [the "text"] FROM `order 'details"`

SELECT "line id" FROM [order 'details"] WHERE [the "text"] LIKE '%'

SELECT name || city FROM customers WHERE name || city LIKE 'A%'

SELECT COUNT(*) AS n, SUM(qty * price) FROM order_lines GROUP BY order_id HAVING SUM(qty) > 1

SELECT a.`id` FROM `customers` a LEFT JOIN `orders` b ON b.`customer_id` = a.`id` WHERE b.`id` IS NULL

SELECT UPPER(name) || '-' || LOWER(city) FROM customers

SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders) UNION SELECT order_id FROM order_lines ORDER BY 1

SELECT COALESCE(city, '?') || '!' FROM customers

SELECT NULLIF(qty, 0) FROM order_lines

SELECT CASE WHEN active = 1 THEN 'yes' ELSE 'no' END AS `state` FROM customers

SELECT * FROM customers WHERE (city = 'Berlin' OR city = 'Paris') AND NOT credit < 0

SELECT CAST(total AS INTEGER) || ' EUR' FROM orders

SELECT `o`.* FROM orders `o` WHERE `o`.id BETWEEN 1 AND 3

SELECT name FROM customers WHERE name LIKE '%a!%%' ESCAPE '!'

SELECT `count` FROM (SELECT COUNT(*) AS `count` FROM orders) q

SELECT * FROM customers c CROSS JOIN orders o WHERE o.customer_id = c.id

SELECT [c].[name], [l].[qty] FROM [customers] [c] INNER JOIN [orders] [o] ON [o].[customer_id] = [c].[id]
  LEFT OUTER JOIN [order_lines] [l] ON [l].[order_id] = [o].[id]

SELECT `name` FROM `customers` WHERE `name` = @name

SELECT id FROM orders WHERE total > ALL (SELECT total FROM orders WHERE customer_id = 2)

SELECT SUBSTRING(name FROM 1 FOR 3) FROM customers

SELECT TOP 5 * FROM customers

SELECT name FROM customers LIMIT 5

SELECT `open FROM customers

SELECT id FROM customers WHERE id & 1 = 1

SELECT EXTRACT(YEAR FROM created) FROM customers
