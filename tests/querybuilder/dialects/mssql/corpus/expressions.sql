-- T-SQL value expressions as they appear in reports and exports: computed
-- columns, conversions, date arithmetic, string building, window functions.
-- Source: written for this project's tests after the forms the SQL Server
-- language reference documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

[Order Details].UnitPrice * [Order Details].Quantity * (1 - [Order Details].Discount)

Round(Sum(od.UnitPrice * od.Quantity), 2)

IsNull(c.Region, N'(none)') + N', ' + c.Country

Cast(o.OrderDate As date)

Convert(varchar(10), o.OrderDate, 120)

Convert(nvarchar(max), d.Notes)

DateAdd(month, -3, GetDate())

DateDiff(day, o.OrderDate, o.ShippedDate)

DatePart(quarter, o.OrderDate)

DateName(weekday, o.OrderDate)

Year(o.OrderDate) * 100 + Month(o.OrderDate)

Case When o.Freight > 100 Then 'heavy' When o.Freight > 10 Then 'normal' Else 'light' End

Case o.ShipVia
  When 1 Then 'Speedy'
  When 2 Then 'United'
  Else 'Federal'
End

Coalesce(p.UnitsInStock, 0) + Coalesce(p.UnitsOnOrder, 0)

NullIf(p.ReorderLevel, 0)

Row_Number() Over (Partition By o.CustomerID Order By o.OrderDate Desc)

Rank() Over (Order By Sum(od.Quantity) Desc)

Count(Distinct o.CustomerID)

Count_Big(*)

Stdev(p.UnitPrice)

Avg(Cast(p.UnitPrice As float))

Substring(e.FirstName, 1, 1) + '. ' + e.LastName

Upper(Left(c.CompanyName, 3)) + Right('000' + Cast(c.ID As varchar(3)), 3)

Len(RTrim(LTrim(c.Address)))

Replace(Replace(c.Phone, '(', ''), ')', '')

CharIndex(',', c.Address)

Str(p.UnitPrice, 10, 2)

Abs(o.Freight - 12.5) / 2

p.UnitPrice % 7

-p.UnitPrice

~flags & 0x0F

flags | 0x10 ^ 0x01

N'it''s ' + 'quoted'

0x1F2E3D

1.5E-3 * 2

$12.50

@StartDate

@@ROWCOUNT + 1

@@VERSION

{d '2001-02-03'}

{ts '2001-02-03 04:05:06'}

{fn UCase(c.City)}

current_timestamp

System_User

dbo.fn_Total(o.OrderID, 2)

Northwind.dbo.fn_Total(o.OrderID)

c.Name Collate Latin1_General_CI_AS

Cast(od.Quantity As decimal(10, 2)) / 3

Cast(o.OrderID As varchar)

Try_Convert(int, c.Code)

NewID()

Sum(od.Quantity) Over (Partition By od.ProductID)

Sum(od.Quantity) Over (Order By od.OrderID Rows Between Unbounded Preceding And Current Row)

Case When Exists (Select 1 From Orders x Where x.CustomerID = c.CustomerID) Then 1 Else 0 End

(Select Max(OrderDate) From Orders)

[Weird]]Name].[Col With Spaces] + 1

"quoted ident".col

Char(13) + Char(10)

IIf(o.Freight > 10, 1, 0)

Format(o.OrderDate, 'yyyy-MM-dd')

Choose(2, 'a', 'b', 'c')
