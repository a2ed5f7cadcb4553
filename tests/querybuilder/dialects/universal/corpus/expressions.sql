-- Value expressions in the SQL that many servers share, with the identifier
-- quoting of each and '||'.
-- Source: written for this project's tests after the public SQL references of
-- SQL Server, MySQL, PostgreSQL and SQLite (identifier quoting, the
-- concatenation operator). Licence: the project's own.

`a` || `b` || [c] || "d"

`first name` || ' ' || [last name]

'x' || NULL

@p + :q + ?

@1 || :2

f(a = 1, b)

coalesce(`a`, [b], "c")

LEFT(name, 2) || RIGHT(name, 2)

YEAR(d) * 100 + MONTH(d)

microsecond(t)

`a``b` || [c]]d] || "e""f"

CAST(`x` AS VARCHAR(10)) || '%'

- `a` * [b]

`open

a | b

f(b, a = 1)

EXTRACT(YEAR FROM d)

N'x'
