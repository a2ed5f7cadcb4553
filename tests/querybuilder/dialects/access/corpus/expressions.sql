-- Access (Jet 4) value expressions: calculated fields as Access's query
-- designer writes them (every name in brackets, Forms! references, parameters
-- in brackets, "&" joining texts) and the operators, literals and functions
-- of the Access SQL reference.
-- Source: written for this project's tests after the forms Microsoft Access's
-- public SQL reference documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

[Unit Price] * [Quantity]

[UnitPrice]*[Quantity]*(1-[Discount])/100*100

Orders.Freight + 10

[Orders]![Freight] * 1.1

Forms!Orders!Total

[Forms]![Orders Form]![txtCustomer]

Forms![Orders Form].Controls.Item

[FirstName] & " " & [LastName]

'Order ' & [OrderID] & ' of ' & Format([OrderDate], 'yyyy-mm-dd')

17 \ 5

17 Mod 5

2 ^ 10

-[Amount]

- -1

(a + b) * (c - d) / e

1.5E3 + .25 - 3.

#1/31/2024#

DateValue(#2024-01-31 13:45:00#)

DateAdd("m", 1, [OrderDate])

DateDiff("d", [OrderDate], [ShippedDate])

DatePart("yyyy", [OrderDate])

DateSerial(Year(Date()), Month(Date()), 1)

Now() - [Created]

Year([OrderDate]) * 100 + Month([OrderDate])

Day([d]) + Hour([t]) + Minute([t]) + Second([t])

IIf([Quantity] > 10, "Bulk", "Single")

IIf(IsNull([Region]), "", [Region])

Nz([Discount], 0)

Left([ProductName], 3) & Right([ProductName], 2)

Mid([ProductName], 2, 3)

Len(Trim([ProductName]))

UCase([City]) & LCase([Country])

InStr(1, [Address], "Street")

Val("12") + CLng([Quantity]) + CDbl([Price]) + CCur([Freight])

CStr([OrderID]) & CDate("2024-01-31")

Int([Price]) + Fix([Price]) + Abs([Balance]) + Sgn([Balance])

Round([Price] * 1.19, 2)

Switch([Grade] >= 90, "A", [Grade] >= 80, "B", True, "C")

Choose([Quarter], "Q1", "Q2", "Q3", "Q4")

DLookUp("[CompanyName]", "Customers", "[CustomerID] = 'ALFKI'")

Count(*)

Sum([Quantity] * [UnitPrice])

Avg([Freight]) + Min([Freight]) + Max([Freight])

First([OrderDate]) & Last([OrderDate])

StDev([Freight]) + Var([Freight]) + StDevP([Freight]) + VarP([Freight])

Count(Distinct [CustomerID])

Yes

No

True + False

Null

[Enter a start date]

?

:cust

@Region

[a]]b]

Date() + Time()

Space(5) & String(3, "*")

Asc("A") + Int(3.7)

BNot(5)

Sum.Value

Mid$([ProductName], 2, 3)

Format$([OrderDate], "yyyy")

&H1F

Cast([Price] As Currency)

[Price] Is Null

Forms!a!b!c!d!e

'open
