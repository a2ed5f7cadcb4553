-- Plain SQL-92 SELECT statements over the tests' sample database
-- (tests/fixtures/sample_db.py), and a few forms the test SELECT grammar
-- leaves out.
-- Source: written for this project's tests. Licence: the project's own.
-- One entry per block; blocks are separated by blank lines.

select id, name from customers

select * from customers where city = 'Berlin'

select c.name, o.total from customers c inner join orders o on o.customer_id = c.id

select c.name, o.total
from customers as c
join orders o on o.customer_id = c.id and o.total > 1

select c.name, o.id from customers c left outer join orders o on o.customer_id = c.id

select c.name, o.id from orders o right join customers c on o.customer_id = c.id

select c.id, o.id from customers c full outer join orders o on o.customer_id = c.id and o.total > 100

select c.id, l.product from customers c cross join order_lines l

select c.name, o.total from customers c, orders o where o.customer_id = c.id and o.total > 1

select c.name, l.product
from customers c
join (orders o join order_lines l on l.order_id = o.id) on o.customer_id = c.id

select name, order_count from customer_totals where order_count > 0

select t.customer_id, t.n
from (select customer_id, count(*) as n from orders group by customer_id) t
where t.n > 1

select name from customers c where exists (select * from orders o where o.customer_id = c.id and o.total > 100)

select c.name, (select count(*) from orders o where o.customer_id = c.id) as n from customers c

select name from customers where id not in (select customer_id from orders)

select id from customers union select customer_id from orders

select id from customers union all select customer_id from orders order by 1

select id from customers except select customer_id from orders

select id from customers intersect select customer_id from orders

select id from customers where id < 3 union (select id from customers where id > 3) order by id desc

select customer_id, count(*) as n, sum(total) from orders group by customer_id having count(*) > 1

select sum(distinct qty), count(distinct order_id) from order_lines

select name, case when credit > 100 then 'big' when credit < 0 then 'neg' else 'small' end as size from customers

select id, case active when 1 then 'yes' else 'no' end from customers

select id from customers where city in ('Berlin', 'Zürich') or name like 'O%'

select id from orders where total between 1 and 200 and note is not null

select id from orders where note not like 'first%' and total not between 1 and 10

select name, credit from customers order by credit desc, name

select distinct customer_id from orders

select qty * price as amount, product || '!' from order_lines where qty * price > 20

select cast(total as integer) from orders where total is not null

select "line id", "the ""text""" from "order 'details"""

select id, -credit, credit / 2, id % 2 from customers where not (id = 1 or id = 2)

with big as (select customer_id, total from orders where total > 100) select c.name, big.total from customers c join big on big.customer_id = c.id

select id from orders where customer_id = :cust

select all city from customers

select id from customers where active = true or active = false or active is null

select id from customers group by id order by id limit 2

select id from customers where id = any (select customer_id from orders)

select top 2 id from customers

select id from
