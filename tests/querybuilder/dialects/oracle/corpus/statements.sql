-- Whole Oracle SELECT statements: the queries an export reads its rows with,
-- over the tests' sample database (tests/fixtures/sample_db.py), and the
-- forms of Oracle's SELECT statement: joins in the ANSI form and with the
-- outer-join mark (+), hierarchical queries, partitions and samples of a
-- table, database links, analytic functions, FOR UPDATE, the restriction of
-- a sub-query and the MODEL clause with every option and rule form.
-- Source: written for this project's tests after the forms Oracle's SQL
-- Language Reference gives the SELECT statement and its clauses. Licence:
-- the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM customers

SELECT id, name FROM customers WHERE city = 'Berlin'

SELECT c.id, c.name AS customer, c.city town FROM customers c ORDER BY c.name DESC

SELECT DISTINCT city FROM customers WHERE city IS NOT NULL ORDER BY city

SELECT UNIQUE customer_id FROM orders ORDER BY customer_id

SELECT c.name, o.id, o.total
FROM customers c
INNER JOIN orders o ON o.customer_id = c.id
ORDER BY o.id

SELECT c.name, o.id FROM customers c LEFT OUTER JOIN orders o ON o.customer_id = c.id ORDER BY c.id, o.id

SELECT c.id, o.id FROM customers c RIGHT OUTER JOIN orders o ON o.customer_id = c.id

SELECT c.id, o.id FROM customers c FULL OUTER JOIN orders o ON o.customer_id = c.id

SELECT c.id, l.line_no FROM customers c CROSS JOIN order_lines l WHERE l.qty > 4

SELECT o.id, l.product, l.qty * l.price AS amount
FROM orders o
JOIN order_lines l ON l.order_id = o.id
WHERE l.qty > 0 AND (l.price < 10 OR l.product LIKE 'C%')
ORDER BY o.id, l.line_no

SELECT c.name, l.product
FROM customers c
JOIN orders o JOIN order_lines l ON l.order_id = o.id ON o.customer_id = c.id
ORDER BY c.name, l.product

SELECT a.id, b.id FROM customers a JOIN customers b ON a.city = b.city AND a.id < b.id

SELECT c.name FROM customers c, orders o WHERE o.customer_id = c.id AND o.total >= 100

SELECT customer_id, count(*) AS n, sum(total) AS total
FROM orders
GROUP BY customer_id
HAVING count(*) > 1
ORDER BY customer_id

SELECT count(DISTINCT city), max(credit), min(created) FROM customers

SELECT order_id, sum(qty * price) AS value FROM order_lines GROUP BY order_id HAVING sum(qty * price) > 50 ORDER BY value DESC

SELECT max(total) - min(total) AS spread FROM orders

SELECT name FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id)

SELECT name FROM customers WHERE id NOT IN (SELECT customer_id FROM orders)

SELECT name FROM customers WHERE id IN (1, 3) AND credit BETWEEN 0 AND 2000

SELECT l.product FROM order_lines l WHERE l.price > ALL (SELECT price FROM order_lines WHERE qty > 5)

SELECT name FROM customers WHERE id = ANY (SELECT customer_id FROM orders)

SELECT id FROM customers WHERE (id, city) IN ((1, 'Berlin'), (3, '東京'))

SELECT id, credit FROM customers WHERE NOT (credit > 0 OR credit IS NULL)

SELECT * FROM customers WHERE name LIKE 'A%' OR city IS NULL

SELECT id,
       CASE WHEN credit > 1000 THEN 'high' WHEN credit > 0 THEN 'low' ELSE 'none' END AS band
FROM customers
ORDER BY id

SELECT order_id, CASE qty WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END AS how_many FROM order_lines

SELECT name || ' (' || coalesce(city, '?') || ')' AS label FROM customers ORDER BY id

SELECT order_id, line_no, nullif(qty, 5) AS q FROM order_lines

SELECT upper(name), lower(city), length(name) FROM customers

SELECT abs(credit), round(credit, 1) FROM customers WHERE credit < 0

SELECT CAST(qty AS INTEGER) AS q, CAST(price AS NUMERIC(10, 2)) AS p FROM order_lines

SELECT id, -credit AS debit FROM customers WHERE - - credit > 0

SELECT o.id, (SELECT name FROM customers c WHERE c.id = o.customer_id) AS customer FROM orders o

SELECT x.customer_id, x.n
FROM (SELECT customer_id, count(*) AS n FROM orders GROUP BY customer_id) x
WHERE x.n > 1

SELECT count(*) FROM customer_totals WHERE order_count > 0

SELECT "line id", "the ""text""" FROM "order 'details"""

WITH big AS (SELECT customer_id, total FROM orders WHERE total > 100)
SELECT c.name, b.total FROM customers c JOIN big b ON b.customer_id = c.id

WITH per_customer AS (SELECT customer_id, count(*) AS n FROM orders GROUP BY customer_id),
     busy AS (SELECT customer_id FROM per_customer WHERE n > 1)
SELECT name FROM customers WHERE id IN (SELECT customer_id FROM busy)

SELECT id FROM orders UNION SELECT customer_id FROM orders ORDER BY 1

SELECT customer_id FROM orders UNION ALL SELECT id FROM customers ORDER BY 1

SELECT id FROM customers INTERSECT SELECT customer_id FROM orders

SELECT id FROM customers MINUS SELECT customer_id FROM orders

(SELECT id FROM customers UNION SELECT customer_id FROM orders) INTERSECT SELECT order_id FROM order_lines

SELECT id, name, rank() OVER (ORDER BY credit DESC) AS r FROM customers WHERE credit IS NOT NULL

SELECT id, row_number() OVER (PARTITION BY city ORDER BY id) AS n FROM customers

SELECT order_id, line_no,
       sum(qty) OVER (PARTITION BY order_id ORDER BY line_no ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS running
FROM order_lines

SELECT order_id, line_no, avg(price) OVER (ORDER BY order_id RANGE BETWEEN 1 PRECEDING AND 1 FOLLOWING) AS near
FROM order_lines

SELECT id, lag(total, 1) OVER (ORDER BY id) AS previous, lead(total) OVER (ORDER BY id) AS next FROM orders

SELECT product, ratio_to_report(qty) OVER () AS part FROM order_lines

SELECT name FROM customers ORDER BY city NULLS FIRST, id

SELECT name, city FROM customers ORDER BY city DESC NULLS LAST, id

SELECT 1 FROM dual

SELECT sysdate, user, uid FROM dual;

SELECT 'a' || 'b' FROM dual
/

SELECT rownum, name FROM customers WHERE rownum <= 2

SELECT rowid, c.rowid FROM customers c WHERE c.id = 1

SELECT c.name, o.id FROM customers c, orders o WHERE o.customer_id(+) = c.id ORDER BY c.id

SELECT e.last_name, d.department_name
FROM employees e, departments d
WHERE e.department_id = d.department_id(+)
  AND d.location_id(+) = 1700

SELECT employee_id, manager_id, level
FROM employees
START WITH manager_id IS NULL
CONNECT BY PRIOR employee_id = manager_id
ORDER SIBLINGS BY last_name

SELECT last_name, sys_connect_by_path(last_name, '/') AS path
FROM employees
WHERE level <= 3
CONNECT BY NOCYCLE PRIOR employee_id = manager_id
START WITH employee_id = 100

SELECT lpad(' ', 2 * (level - 1)) || last_name AS org_chart
FROM employees
CONNECT BY manager_id = PRIOR employee_id AND level <= 4

SELECT connect_by_root last_name AS boss, last_name FROM employees CONNECT BY PRIOR employee_id = manager_id

SELECT * FROM sales PARTITION (sales_q1_2000) s WHERE s.amount_sold > 1000

SELECT count(*) FROM sales SUBPARTITION (sales_q1_2000_west)

SELECT count(*) * 100 FROM orders SAMPLE (1)

SELECT * FROM orders SAMPLE BLOCK (5.5) SEED (42)

SELECT * FROM employees@remote_db e WHERE e.salary > 1000

SELECT d.name, e.name FROM hr.departments@lnk d, hr.employees@lnk e WHERE e.dept_id = d.id

SELECT * FROM TABLE(get_lines(10)) t

SELECT * FROM ONLY (person_view) p

SELECT c.name FROM (SELECT id, name FROM customers WITH READ ONLY) c

SELECT id FROM customers FOR UPDATE OF customers.name NOWAIT

SELECT id FROM orders WHERE total > 100 FOR UPDATE WAIT 10

SELECT id FROM orders WITH READ ONLY

SELECT o.id FROM orders o WHERE o.ordered > sysdate - INTERVAL '30' DAY

SELECT EXTRACT(YEAR FROM created) AS y, count(*) FROM customers GROUP BY EXTRACT(YEAR FROM created)

SELECT to_char(ordered, 'YYYY-MM-DD'), nvl(note, '-'), decode(customer_id, 1, 'one', 'other') FROM orders

SELECT id, nvl2(city, 'known', 'unknown') FROM customers

SELECT department_id, last_name, salary,
       first_value(last_name) OVER (PARTITION BY department_id ORDER BY salary
                                    RANGE BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS lowest
FROM employees

SELECT country, year, sales
FROM sales_view
MODEL RETURN UPDATED ROWS
  PARTITION BY country
  DIMENSION BY (year)
  MEASURES (sales)
  RULES (sales[2002] = 1000)

SELECT country, year, sales, growth
FROM sales_view
MODEL IGNORE NAV UNIQUE DIMENSION RETURN ALL ROWS
  PARTITION BY country c
  DIMENSION BY (year)
  MEASURES (sales, 0 AS growth)
  RULES UPSERT SEQUENTIAL ORDER (growth[2003] = 5, sales[2003] = 1500)

SELECT country, year, dollars
FROM sales_view
MODEL KEEP NAV UNIQUE SINGLE REFERENCE
  REFERENCE rates ON (SELECT country, rate FROM exchange_rates)
    DIMENSION BY (country) MEASURES (rate) IGNORE NAV
  MAIN conversion
  PARTITION BY country
  DIMENSION BY (year)
  MEASURES (sales, 0 dollars)
  RULES UPDATE AUTOMATIC ORDER (dollars[2001] = 100)

SELECT x, y
FROM points
MODEL DIMENSION BY (k) MEASURES (x, y, 0 i)
  RULES UPSERT ALL ITERATE (4) UNTIL (i > 3)
  (UPDATE x[1] ORDER BY k = 1, UPSERT ALL y[k > 2000] = 0, UPSERT i[0] = i + 1)

SELECT k, v
FROM t
MODEL DIMENSION BY (k, j) MEASURES (v 'value')
  RULES ITERATE (10) (v[1, 2] = v + 1)

SELECT country, year, sales
FROM sales_view
MODEL PARTITION BY country DIMENSION BY (year) MEASURES (sales)
  RULES (sales[2001] = sales[2000] * 1.1)

SELECT year, sales
FROM sales_view
MODEL DIMENSION BY (year) MEASURES (sales)
  RULES (sales[year > 2000] = sales[CV(year) - 1] * 2)

SELECT year, sales
FROM sales_view
MODEL DIMENSION BY (year) MEASURES (sales)
  RULES (sales[FOR year FROM 2000 TO 2005 INCREMENT 1] = 0)

SELECT year, sales FROM sales_view MODEL DIMENSION BY (year) MEASURES (sales) RULES (sales[1] = 0) HAVING sales > 0

SELECT * FROM (SELECT product, qty FROM order_lines) PIVOT (sum(qty) FOR product IN ('Chai', 'Chang'))

SELECT q'[it's]' FROM dual

SELECT * FROM orders AS OF TIMESTAMP sysdate - 1

SELECT city, count(*) FROM customers GROUP BY GROUPING SETS ((city), ())

SELECT * FROM orders ORDER BY total FETCH FIRST 2 ROWS ONLY

SELECT * FROM customers c NATURAL JOIN orders o

SELECT * FROM customers JOIN orders USING (id)

SELECT name FROM customers WHERE regexp_like(name, '^A')

SELECT id FROM customers WITH CHECK OPTION CONSTRAINT customers_chk

SELECT n'text' FROM dual

SELECT DATE '2024-02-29' FROM dual

SELECT id FROM orders;;

SELECT 2.5f, 1.0d, 3D FROM dual

SELECT a FROM "" x
