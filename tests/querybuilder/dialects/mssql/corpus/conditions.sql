-- T-SQL search conditions as they appear in WHERE and HAVING clauses of
-- export queries: comparisons, ranges, patterns, lists, null tests, nested
-- logic, old-style outer joins and full-text predicates.
-- Source: written for this project's tests after the forms the SQL Server
-- language reference documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

o.OrderDate >= '1997-01-01' And o.OrderDate < '1998-01-01'

o.ShipCountry In ('France', 'Germany', N'Österreich')

o.ShipVia Not In (1, 3)

p.UnitPrice Between 10 And 20

p.UnitPrice Not Between 10 And 20 Or p.Discontinued = 1

c.CompanyName Like 'A%'

c.CompanyName Like '%[_]%' Escape '\'

c.CompanyName Not Like N'%ü%'

c.Fax Is Null

c.Fax Is Not Null And c.Phone <> ''

Not (o.Freight > 100 Or o.Freight < 1)

(a = 1 Or b = 2) And (c = 3 Or d = 4)

a = 1 And b = 2 Or c = 3 And d = 4

o.CustomerID = @Customer

o.OrderDate > DateAdd(day, -30, GetDate())

Year(o.OrderDate) = 1997 And Month(o.OrderDate) In (1, 2, 3)

Exists (Select * From [Order Details] od Where od.OrderID = o.OrderID)

Not Exists (Select 1 From Orders x Where x.CustomerID = c.CustomerID)

o.EmployeeID In (Select EmployeeID From Employees Where Country = 'UK')

p.UnitPrice > All (Select UnitPrice From Products Where CategoryID = 1)

p.UnitPrice >= Any (Select UnitPrice From Products Where CategoryID = 2)

p.UnitPrice !< 10

p.UnitPrice !> 100

p.UnitPrice != 0

c.CustomerID *= o.CustomerID

c.CustomerID =* o.CustomerID

Contains(Description, 'bike')

FreeText(Description, 'mountain bike')

Contains((Name, Description), '"bike*"')

Sum(od.Quantity) > 100

Count(*) >= 2 And Avg(od.UnitPrice) < 50

IsNull(o.ShippedDate, '9999-12-31') > o.RequiredDate

Cast(o.OrderID As varchar(10)) Like '102%'

c.City = N'São Paulo' Collate Latin1_General_CI_AI

UPDATE(Name)

o.Freight > (Select Avg(Freight) From Orders)

[Order Details].Quantity * [Order Details].UnitPrice > 1000

a Is True

Not a = 1 And Not b = 2

((((a = 1))))

a = 1 And
  b = 2 And
  c = 3

a = 1 -- a trailing comment
  And b /* inline */ = 2

x Between y And z And w = 1

o.ShipRegion Is Null Or o.ShipRegion = ''
