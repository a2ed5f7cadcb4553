/*
 * Holds one constant table of SELECT statements, each paired with the text expected when its tree
 * is written back, and hands it out through an accessor; nothing here parses or compares. A
 * consumer reads Input with its own dialect, writes the tree out and compares the result with the
 * column for that dialect, first replacing an empty SQL Server text by the SQL-92 one. The table
 * is built on the first call and shared by later callers as read-only data, so a row added or
 * changed here alters the expectations of every test that walks it.
 */
#pragma once
// Plain statements, over the sample database and after the standard's forms,
// that SQL-92 and SQL Server read to equal trees (outlines equal but for the
// case of names). Their texts differ only where the dialects write a tree
// differently: a bare JOIN is written INNER JOIN by SQL-92 and JOIN by SQL
// Server, SQL-92 keeps a set operator as it was written where SQL Server
// writes its own spelling, and SQL Server quotes names in brackets. The
// dialects that read standard SQL check themselves against this table too.

#include <vector>

// The rows are brace-initialised by position, so reordering these members would silently swap
// inputs and expectations, all three being of the same type. The pointers refer to string
// literals, which live as long as the program, so nothing has to be freed.
struct TvtCrossDialectCase {
    // The statements are mostly typed with upper-case keywords and lower-case function names, so
    // that a match with the expected text also proves the builder's own spelling: `upper(name)`
    // has to come back as `Upper(name)`.
    const char* Input;
    // Details that add no meaning are dropped or normalised here: `ORDER BY c.name DESC, c.id ASC`
    // comes back as `Order By c.name Desc, c.id`, ascending being the default. `COUNT(*)` keeps
    // the spelling of the input, while `SUM(total)` becomes `Sum(total)`.
    const char* SQL92Text;  // the fast builder's text
    // Empty means an empty literal, not a null pointer, so the test is on the first character. In
    // a row left empty, a change to the SQL-92 text changes the SQL Server expectation with it.
    // `Union All`, `Except` and `Intersect` are typed in mixed case in their row, so one text
    // serves both dialects; the row with `UNION` in capitals needs two.
    const char* MSSQLText;  // empty: the same as SQL92Text
};

// Being inline, the function can be included by several test sources without a duplicate
// definition, and they share the one table inside it. The returned reference stays valid until
// static objects are destroyed at exit, so callers may loop over it without copying.
inline const std::vector<TvtCrossDialectCase>& SQL92CrossDialectCases() {
    // Some rows fix structure as well as spelling. In `a JOIN b JOIN c ON c.x = b.x ON b.y = a.y`
    // the first ON closes the inner join, so `b` and `c` join first and are written in brackets as
    // the right operand. In the quoted row, `"order 'details"""` holds a doubled quote that stands
    // for one, which is why the bracketed form shows a single `"`.
    static const std::vector<TvtCrossDialectCase> cases = {
        {"SELECT * FROM customers",
         "Select * From customers",
         ""},
        {"SELECT 1",
         "Select 1",
         ""},
        {"SELECT id, name FROM customers WHERE city = 'Berlin'",
         "Select id, name From customers Where city = 'Berlin'",
         ""},
        {"SELECT c.id, c.name AS customer, c.city town FROM customers c ORDER BY c.name DESC, c.id ASC",
         "Select c.id, c.name As customer, c.city town From customers c Order By c.name Desc, c.id",
         ""},
        {"SELECT DISTINCT city FROM customers WHERE city IS NOT NULL",
         "Select Distinct city From customers Where city Is Not Null",
         ""},
        {"SELECT ALL n = name FROM sales.dbo.customers",
         "Select All n = name From sales.dbo.customers",
         ""},
        {"SELECT c.name, o.id FROM customers c INNER JOIN orders o ON o.customer_id = c.id",
         "Select c.name, o.id From customers c Inner Join orders o On o.customer_id = c.id",
         ""},
        {"SELECT c.name, o.id FROM customers c JOIN orders o ON o.customer_id = c.id",
         "Select c.name, o.id From customers c Inner Join orders o On o.customer_id = c.id",
         "Select c.name, o.id From customers c Join orders o On o.customer_id = c.id"},
        {"SELECT c.name, o.id FROM customers c LEFT OUTER JOIN orders o ON o.customer_id = c.id RIGHT JOIN order_lines l ON l.order_id = o.id",
         "Select c.name, o.id From customers c Left Outer Join orders o On o.customer_id = c.id Right Join order_lines l On l.order_id = o.id",
         ""},
        {"SELECT * FROM customers FULL JOIN orders ON orders.customer_id = customers.id CROSS JOIN order_lines",
         "Select * From customers Full Join orders On orders.customer_id = customers.id Cross Join order_lines",
         ""},
        {"SELECT * FROM customers c, orders o WHERE o.customer_id = c.id",
         "Select * From customers c, orders o Where o.customer_id = c.id",
         ""},
        {"SELECT * FROM a JOIN b JOIN c ON c.x = b.x ON b.y = a.y",
         "Select * From a Inner Join (b Inner Join c On c.x = b.x) On b.y = a.y",
         "Select * From a Join (b Join c On c.x = b.x) On b.y = a.y"},
        {"SELECT * FROM (a LEFT JOIN b ON b.x = a.x) JOIN c ON c.y = a.y",
         "Select * From (a Left Join b On b.x = a.x) Inner Join c On c.y = a.y",
         "Select * From (a Left Join b On b.x = a.x) Join c On c.y = a.y"},
        {"SELECT customer_id, COUNT(*) AS n, SUM(total) FROM orders GROUP BY customer_id HAVING COUNT(*) > 1 AND MAX(total) < 1000",
         "Select customer_id, COUNT(*) As n, Sum(total) From orders Group By customer_id Having COUNT(*) > 1 And Max(total) < 1000",
         ""},
        {"SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders) AND id NOT IN (1, 2, 3)",
         "Select id From customers Where id In (Select customer_id From orders) And id Not In (1, 2, 3)",
         ""},
        {"SELECT id FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id) OR NOT EXISTS (SELECT * FROM order_lines)",
         "Select id From customers c Where Exists(Select 1 From orders o Where o.customer_id = c.id) Or Not Exists(Select * From order_lines)",
         ""},
        {"SELECT name, (SELECT COUNT(*) FROM orders o WHERE o.customer_id = c.id) AS order_count FROM customers c",
         "Select name, (Select COUNT(*) From orders o Where o.customer_id = c.id) As order_count From customers c",
         ""},
        {"SELECT q.n FROM (SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id) AS q WHERE q.n > 1",
         "Select q.n From (Select customer_id, COUNT(*) As n From orders Group By customer_id) As q Where q.n > 1",
         ""},
        {"SELECT id FROM orders WHERE total > ALL (SELECT total FROM orders WHERE customer_id = 2) OR total = SOME (SELECT 1) OR total < ANY (SELECT 2)",
         "Select id From orders Where total > All(Select total From orders Where customer_id = 2) Or total = Some(Select 1) Or total < Any(Select 2)",
         ""},
        {"SELECT id FROM customers UNION SELECT customer_id FROM orders",
         "Select id From customers UNION Select customer_id From orders",
         "Select id From customers Union Select customer_id From orders"},
        {"SELECT id FROM customers Union All SELECT customer_id FROM orders Except SELECT 3 Intersect SELECT 4 ORDER BY 1",
         "Select id From customers Union All Select customer_id From orders Except Select 3 Intersect Select 4 Order By 1",
         ""},
        {"(SELECT id FROM customers WHERE id < 3) Union (SELECT customer_id FROM orders)",
         "(Select id From customers Where id < 3) Union (Select customer_id From orders)",
         ""},
        {"SELECT CASE WHEN total > 100 THEN 'big' WHEN total IS NULL THEN '?' ELSE 'small' END, CASE id WHEN 1 THEN 'one' END FROM orders",
         "Select Case When total > 100 Then 'big' When total Is Null Then '?' Else 'small' End, Case id When 1 Then 'one' End From orders",
         ""},
        {"SELECT upper(name), lower(city), coalesce(city, '-'), nullif(credit, 0), count(DISTINCT city) FROM customers GROUP BY name, city, credit",
         "Select Upper(name), Lower(city), Coalesce(city, '-'), NullIf(credit, 0), Count(Distinct city) From customers Group By name, city, credit",
         ""},
        {"SELECT qty * price - 1 AS amount, -qty, (qty + 1) / 2 % 3 FROM order_lines WHERE price BETWEEN 1 AND 20 AND product NOT LIKE 'T%' AND NOT qty = 0",
         "Select qty * price - 1 As amount, -qty, (qty + 1) / 2 % 3 From order_lines Where price Between 1 And 20 And product Not Like 'T%' And Not qty = 0",
         ""},
        {"SELECT \"line id\", ?, :p FROM \"order 'details\"\"\" WHERE \"the \"\"text\"\"\" LIKE 'x!%' ESCAPE '!'",
         "Select \"line id\", ?, :p From \"order 'details\"\"\" Where \"the \"\"text\"\"\" Like 'x!%' Escape '!'",
         "Select [line id], ?, :p From [order 'details\"] Where [the \"text\"] Like 'x!%' Escape '!'"},
        {"SELECT 0x1F, 1.5e3, .5, null, current_user, session_user, system_user, current_timestamp, {d '2001-02-03'}",
         "Select 0x1F, 1.5e3, .5, Null, Current_User, Session_User, System_User, Current_TimeStamp, {d '2001-02-03'}",
         ""},
        {"SELECT a.b.c.d, t.*, s.t.* FROM s.t",
         "Select a.b.c.d, t.*, s.t.* From s.t",
         ""},
    };
    return cases;
}
