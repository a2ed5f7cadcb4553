-- Access (Jet 4) search conditions: WHERE, HAVING and ON conditions as
-- Access's query designer writes them (brackets around every comparison and
-- every group, "Like" with its * and ? wildcards, Forms! references) and the
-- predicates of the Access SQL reference.
-- Source: written for this project's tests after the forms Microsoft Access's
-- public SQL reference documents. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

(((Orders.ShipCountry)="Germany") AND ((Orders.Freight)>100))

(((t.a)="x") AND ((t.b) In ("p","q")))

((([Order Details].Quantity)>=10) OR (([Order Details].Discount)>0))

(((Customers.Region) Is Null))

(((Products.Discontinued)=No))

(((Products.Discontinued)=True))

((Not (Customers.Region) Is Null))

(((Employees.LastName) Like "D*"))

(((Employees.LastName) Like "?avolio"))

(((Orders.OrderDate) Between #1/1/2024# And #12/31/2024#))

(((Orders.OrderDate)>=Date()-30))

((Year([OrderDate])=Year(Date())))

(((Customers.CompanyName)=[Forms]![Search]![txtCompany]))

[Forms]![Search]![txtName] Is Null Or [LastName] Like "*" & [Forms]![Search]![txtName] & "*"

[OrderDate] > [Enter a start date]

id = 1

id <> 1 And city = 'Berlin'

Not city = 'Berlin'

a = 1 Or b = 2 And Not c = 3

(a = 1 Or b = 2) And c = 3

a = b = c

x = a Like b

price Not Between 10 And 20

name Not Like 'A%'

city Not In ('Berlin', 'Zürich')

customer_id In (Select id From customers Where city = 'Berlin')

Exists (Select * From orders Where orders.customer_id = customers.id)

Not Exists (Select 1 From order_lines Where order_lines.order_id = orders.id)

total > (Select Avg(total) From orders)

[Name] Like '[A-C]*'

note Like 'x!%' Escape '!'

active = Yes And credit > 0

Null Is Null

[a]]b] = "it""s"

a Like b Like c

a > Any (Select b From t)

a In ()

a = 'open
