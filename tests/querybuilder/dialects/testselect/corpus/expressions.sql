-- Value expressions of plain SQL, and a few the test SELECT grammar
-- leaves out.
-- Source: written for this project's tests. Licence: the project's own.

a + b * c

(a + b) * c

a - b - c

-a * b

a % 2 + b / 3

a || 'x' || b

'it''s'

1.5

null

t.c

"quoted ""name"""

[bracketed name]

:param + 1

count(*)

count(distinct a)

sum(a) - min(b)

upper(lower(name))

cast(a as varchar(10))

case a when 1 then 'x' when 2 then 'y' else 'z' end

case when a > 1 then 'x' end

(select max(total) from orders)

true

coalesce(a, b, 0)

a ^ b

x'1F'
