-- SQL-92 search conditions: comparisons, quantified comparisons, IS NULL,
-- LIKE with ESCAPE, BETWEEN, IN with a list or a sub-query, EXISTS, and
-- their combinations with NOT, AND, OR and brackets; over the columns of the
-- tests' sample database (tests/fixtures/sample_db.py).
-- Source: written for this project's tests after the forms the SQL-92
-- standard (ISO/IEC 9075:1992) gives the search condition. Licence: the
-- project's own.
-- One entry per block; blocks are separated by blank lines.

id = 1

name <> 'x'

credit != 0

qty < 10

qty <= 10

price > 1.5

price >= 1.5

qty !< 2

qty !> 20

c.id = o.customer_id

name || city = 'ab'

qty * price > total / 2

id = 1 AND qty > 0

id = 1 OR id = 2

id = 1 OR id = 2 AND qty > 0

(id = 1 OR id = 2) AND qty > 0

NOT id = 1

NOT (id = 1 OR id = 2)

NOT NOT id = 1

city IS NULL

city IS NOT NULL

name LIKE 'A%'

name NOT LIKE '%s'

name LIKE '100!%' ESCAPE '!'

name LIKE ? ESCAPE :esc

NOT name LIKE 'A%'

qty BETWEEN 1 AND 10

qty NOT BETWEEN 1 AND 10

qty BETWEEN 1 AND 10 AND price BETWEEN 2 AND 3

id IN (1, 2, 3)

id NOT IN (10, 11)

city IN ('Berlin', 'Zürich', NULL)

id IN (SELECT customer_id FROM orders)

id NOT IN (SELECT customer_id FROM orders WHERE total > 100)

id IN ((SELECT customer_id FROM orders))

EXISTS (SELECT * FROM orders o WHERE o.customer_id = c.id)

NOT EXISTS (SELECT 1 FROM order_lines l WHERE l.order_id = o.id)

total > ALL (SELECT total FROM orders WHERE customer_id = 2)

total = SOME (SELECT total FROM orders)

total < ANY (SELECT total FROM orders WHERE total IS NOT NULL)

id = (SELECT MIN(id) FROM customers)

(SELECT COUNT(*) FROM orders o WHERE o.customer_id = c.id) > 1

(qty) = 2

((id = 1))

CASE WHEN qty > 5 THEN 'many' ELSE 'few' END = 'many'

EXTRACT(YEAR FROM created) = 2020 AND SUBSTRING(name FROM 1 FOR 1) = 'A'

CAST(credit AS INTEGER) BETWEEN -100 AND 100

COALESCE(city, '') = '' OR UPPER(city) LIKE 'Z%'

active = TRUE

active = FALSE

id = ? AND name = :name

a = 1 OR b = 2 OR c = 3 OR d = 4 AND e = 5 AND NOT f = 6

id = 1 AND

id = = 1

a = b = c

(a = b) = c

active

city IS UNKNOWN

city IS NOT TRUE

(id, qty) = (1, 2)

name MATCH (SELECT name FROM customers)

UNIQUE (SELECT id FROM customers)

(created, created) OVERLAPS (created, created)

name LIKE 'a' ESCAPE

id IN ()

id IN (SELECT customer_id FROM orders;)
