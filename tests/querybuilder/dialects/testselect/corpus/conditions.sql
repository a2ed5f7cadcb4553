-- Search conditions of plain SQL, and a few the test SELECT grammar leaves
-- out.
-- Source: written for this project's tests. Licence: the project's own.

a = 1 and b = 2 or c = 3

not a = 1

not (a = 1 or b = 2)

a <> b

a != b

a >= 1 and a <= 9

a between 1 and 2

a not between 1 and 2

a like 'x%'

a not like 'x!%' escape '!'

a in (1, 2, 3)

a not in (select id from t)

a is null

a is not null

exists (select * from t where t.a = b)

(a = 1 or b = 2) and c = 3

a + 1 > b * 2

a = any (select id from t)

a is true
