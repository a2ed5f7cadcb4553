-- Conditions in the SQL that many servers share, with the identifier quoting
-- of each and '||'.
-- Source: written for this project's tests after the public SQL references of
-- SQL Server, MySQL, PostgreSQL and SQLite (identifier quoting, the
-- concatenation operator). Licence: the project's own.

`a` || `b` = 'xy'

[name] LIKE 'A%' || '%'

"city" IN ('Berlin', `other`)

`a` = @p AND [b] <> :q OR "c" IS NULL

NOT `a` BETWEEN 1 AND 2

EXISTS (SELECT 1 FROM `t` WHERE `t`.`x` = `u`.`y`)

f(`x` = 1) = 1

`a` || `b`

a = = 1
