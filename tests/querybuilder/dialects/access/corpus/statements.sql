-- Whole Access (Jet 4) SELECT statements: the queries an export reads its
-- rows with, over the tests' sample database (tests/fixtures/sample_db.py),
-- then the forms Access's query designer writes (DISTINCTROW, bracketed join
-- chains, conditions in brackets) and those of the Access SQL reference
-- (TOP n PERCENT, SELECT ... INTO, nested joins, UNION, sub-queries); last
-- the statements the grammar does not read.
-- Source: written for this project's tests after the forms Microsoft Access's
-- public SQL reference documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

SELECT * FROM customers

SELECT id, name FROM customers

SELECT id, name, city FROM customers WHERE id > 1

SELECT TOP 2 id, name FROM customers

SELECT id FROM customers WHERE id > 1 AND NOT city = 'Berlin'

SELECT id, city FROM customers WHERE city = 'Berlin' OR id = 3

SELECT [id], [name] FROM [customers] WHERE [id] <> 3

SELECT id, customer_id, total FROM orders WHERE total >= 100 AND customer_id = 1

SELECT * FROM orders WHERE NOT customer_id = 2

SELECT product, qty, price FROM order_lines WHERE qty > 1 OR price < 20

SELECT order_id, line_no FROM order_lines WHERE order_id = 10 AND line_no >= 2

SELECT TOP 3 product FROM order_lines WHERE price <= 19.5

SELECT id FROM customers WHERE name LIKE 'A%'

select id, name from customers where id >= 2 and id <= 3

SELECT id FROM customers WHERE city IS NULL

SELECT id FROM customers WHERE city IS NOT NULL

SELECT DISTINCT city FROM customers WHERE city IS NOT NULL ORDER BY city

SELECT c.id, c.name AS customer FROM customers AS c ORDER BY c.name DESC

SELECT customers.name, orders.id, orders.total
FROM customers INNER JOIN orders ON customers.id = orders.customer_id
ORDER BY orders.id

SELECT c.name, o.id FROM customers AS c LEFT JOIN orders AS o ON c.id = o.customer_id ORDER BY c.id, o.id

SELECT c.name, Count(*) AS n, Sum(o.total) AS total
FROM customers AS c INNER JOIN orders AS o ON c.id = o.customer_id
GROUP BY c.name
HAVING Count(*) > 1

SELECT o.id, l.line_no, l.product, l.qty * l.price AS amount
FROM (customers AS c INNER JOIN orders AS o ON c.id = o.customer_id) INNER JOIN order_lines AS l ON o.id = l.order_id
WHERE c.id = 1
ORDER BY o.id, l.line_no

SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders WHERE total > 100)

SELECT id FROM customers WHERE NOT EXISTS (SELECT 1 FROM orders WHERE orders.customer_id = customers.id)

SELECT id, (SELECT Count(*) FROM orders WHERE orders.customer_id = customers.id) AS orders FROM customers

SELECT id FROM customers UNION SELECT customer_id FROM orders ORDER BY 1

SELECT id FROM customers UNION ALL SELECT customer_id FROM orders

SELECT name FROM customers WHERE credit BETWEEN 0 AND 2000 ORDER BY name

SELECT id FROM orders WHERE note LIKE '%line%'

SELECT * FROM (SELECT id, total FROM orders WHERE total > 1) AS big WHERE big.id > 10

SELECT product, qty FROM order_lines WHERE qty IN (1, 2, 5) ORDER BY product;

SELECT Max(total) AS most, Min(total) AS least, Avg(total) AS mean FROM orders

SELECT id, name FROM customers WHERE (city = 'Berlin' OR city = 'Zürich') AND active = 1

SELECT order_id, Sum(qty * price) AS amount FROM order_lines GROUP BY order_id HAVING Sum(qty * price) > 20

SELECT DISTINCTROW Customers.CompanyName, Orders.OrderDate
FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID

SELECT TOP 10 PERCENT Orders.OrderID, Orders.Freight
FROM Orders
ORDER BY Orders.Freight DESC

SELECT TOP 25 Products.ProductName, Products.UnitPrice FROM Products ORDER BY Products.UnitPrice DESC

SELECT Orders.OrderID, [Order Details].ProductID, [Order Details].Quantity
FROM Orders INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID
WHERE (((Orders.ShipCountry)="Germany") AND (([Order Details].Quantity)>=10))
ORDER BY Orders.OrderID;

SELECT Customers.CompanyName, Orders.OrderID, Employees.LastName, Shippers.CompanyName AS Shipper
FROM ((Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID) INNER JOIN Employees ON Orders.EmployeeID = Employees.EmployeeID) INNER JOIN Shippers ON Orders.ShipVia = Shippers.ShipperID;

SELECT Products.ProductName, Categories.CategoryName, Suppliers.CompanyName
FROM Suppliers RIGHT JOIN (Categories RIGHT JOIN Products ON Categories.CategoryID = Products.CategoryID) ON Suppliers.SupplierID = Products.SupplierID

SELECT a.x, b.y, c.z FROM a LEFT JOIN b INNER JOIN c ON b.k = c.k ON a.k = b.k

SELECT Orders.* INTO OrdersArchive FROM Orders WHERE (((Orders.OrderDate)<#1/1/2020#));

SELECT Customers.* INTO [Customers Backup] IN 'Backup.mdb' FROM Customers

SELECT CustomerID, CompanyName INTO Archive!OldCustomers FROM Customers

SELECT Employees.LastName & ", " & Employees.FirstName AS FullName FROM Employees ORDER BY Employees.LastName, Employees.FirstName

SELECT Orders.OrderID, Format([OrderDate],"mmm yyyy") AS [Month], IIf([Freight]>100,"High","Low") AS Band FROM Orders

SELECT Products.ProductName FROM Products WHERE (((Products.ProductName) Like "Ch*") AND ((Products.Discontinued)=No))

SELECT Orders.OrderID FROM Orders WHERE (((Orders.CustomerID)=[Forms]![Orders Form]![CustomerID]))

SELECT Orders.OrderID, Orders.OrderDate FROM Orders WHERE Orders.OrderDate Between [Start Date] And [End Date]

SELECT Count(*) AS Total, Sum(IIf([Discontinued],1,0)) AS Gone FROM Products

SELECT Year([OrderDate]) AS Y, Sum([Freight]) AS F FROM Orders GROUP BY Year([OrderDate]) HAVING Sum([Freight]) > 1000 ORDER BY Year([OrderDate]) DESC

SELECT Categories.CategoryName, Count(Products.ProductID) AS N
FROM Categories LEFT OUTER JOIN Products ON Categories.CategoryID = Products.CategoryID
GROUP BY Categories.CategoryName

SELECT q.CustomerID, q.N FROM (SELECT CustomerID, Count(*) AS N FROM Orders GROUP BY CustomerID) AS q WHERE q.N > 5

SELECT CompanyName, City FROM Customers WHERE Country = 'Germany'
UNION SELECT CompanyName, City FROM Suppliers WHERE Country = 'Germany'
ORDER BY City;

(SELECT Country FROM Customers) UNION (SELECT Country FROM Suppliers)

SELECT ALL Country FROM Customers

SELECT DISTINCT Country, City FROM Customers ORDER BY Country, City DESC

SELECT * FROM Customers, Orders WHERE Customers.CustomerID = Orders.CustomerID

SELECT Orders.OrderID, Orders.Freight \ 10 AS Tens, Orders.Freight Mod 10 AS Ones FROM Orders

SELECT [Order Details].OrderID, Sum(CCur([UnitPrice]*[Quantity]*(1-[Discount])/100)*100) AS Subtotal
FROM [Order Details]
GROUP BY [Order Details].OrderID

SELECT Products.ProductName FROM Products WHERE Products.UnitPrice > (SELECT Avg(UnitPrice) FROM Products)

SELECT TOP 1 Orders.OrderDate FROM Orders ORDER BY Orders.OrderDate DESC

SELECT * FROM Orders WHERE OrderDate >= #2024-01-01# AND OrderDate < #2025-01-01#

SELECT Employees.* FROM Employees WHERE (((Employees.ReportsTo) Is Null)) /* the boss */

SELECT e.LastName, m.LastName AS Manager FROM Employees AS e LEFT JOIN Employees AS m ON e.ReportsTo = m.EmployeeID

SELECT [Select], [From] FROM [Where]

PARAMETERS [Start Date] DateTime, [End Date] DateTime;
SELECT Orders.OrderID FROM Orders WHERE Orders.OrderDate Between [Start Date] And [End Date]

TRANSFORM Sum([Order Details].Quantity) AS Qty
SELECT Products.ProductName FROM Products INNER JOIN [Order Details] ON Products.ProductID = [Order Details].ProductID
GROUP BY Products.ProductName
PIVOT Format([OrderDate],"yyyy")

SELECT * FROM Customers IN 'C:\Data\Other.mdb'

SELECT Customers.CompanyName FROM Customers WITH OWNERACCESS OPTION

SELECT * FROM Orders WHERE Freight > &H10

SELECT Mid$(CompanyName, 1, 3) FROM Customers

SELECT a b FROM t

SELECT a, FROM t

SELECT a FROM t;;

SELECT * FROM (SELECT a FROM t)

SELECT * FROM t WHERE a = 1 /* AND b = 2

SELECT a.b.c.d.e.f FROM t

SELECT a FROM t WHERE b = Forms!f!c

SELECT a FROM [] x
