-- MySQL search conditions over the columns of the fixture's table t: the
-- comparisons, <=>, the predicates, NOT, AND and OR, sub-queries with
-- EXISTS, IN and the quantifiers; last the forms the grammar does not read.
-- Source: written for this project's tests after the forms MySQL's public
-- SQL reference (comparison functions and operators, logical operators,
-- subqueries) documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

a = 1

a <> 1

a != 1

a < 2 AND b <= 2 AND c > 1 AND x >= 0

a <=> NULL

b <=> c

a = 1 OR b = 2 OR c = 3

a = 1 AND (b = 2 OR c = 3)

NOT a = 1

NOT NOT a = 1

NOT (a = 1 AND b = 2)

a IS NULL

b IS NOT NULL

s LIKE 'O%'

s NOT LIKE '%\_%'

s LIKE 'x!%' ESCAPE '!'

NOT s LIKE 'b%'

a BETWEEN 1 AND 3

a NOT BETWEEN 2 AND 4 AND b > 0

a IN (1, 3, 5)

s NOT IN ('x', 'y', 'O''Brien')

a IN (SELECT id FROM customers)

a NOT IN (SELECT id FROM customers WHERE city = 'Berlin')

EXISTS (SELECT 1 FROM customers WHERE customers.id = t.a)

NOT EXISTS (SELECT * FROM orders WHERE customer_id = a)

a = ANY (SELECT id FROM customers)

a > ALL (SELECT id FROM customers WHERE id < 3)

a < SOME (SELECT id FROM customers)

a = (SELECT MAX(id) FROM customers) - 4

d > {d '2024-01-01'}

d BETWEEN '2024-01-01' AND CURRENT_DATE

`key` = 1 AND `count` > 5

s = _utf8mb4'O''Brien' COLLATE utf8mb4_bin

s = 'It\'s' OR v = 'It\'s'

x = TRUE

a + 1 > b * 2

a IN (1)

a = 3--1

a = 3 -- 1
OR b = 0

a = b = c

s REGEXP '^[a-z]+$'

s RLIKE 'x'

a = 1 XOR b = 2

a = 1 && b = 2

a = 1 || b = 2

a IS TRUE

a IS NOT UNKNOWN

(a, b) = (1, 2)

(a, b) IN ((1, 2), (3, 4))

a MEMBER OF ('[1, 2]')

s COLLATE utf8mb4_bin = _utf8mb4'x'
