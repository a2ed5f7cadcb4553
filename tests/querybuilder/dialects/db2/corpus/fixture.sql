-- The tables the corpus statements read, for Apache Derby (one statement
-- per line): NULLs, duplicate rows, apostrophes, dates and decimals.
-- Source and licence: the project's own.
create table emp (id int not null primary key, name varchar(20), dept int, salary decimal(9, 2), hired date)
create table dept (id int not null primary key, dname varchar(20), boss int)
create table t (a int, b varchar(10))
create table u (a int, c varchar(10))
insert into emp values (1, 'Ann', 10, 5000.00, '2001-02-03'), (2, 'Bob', 10, 4200.50, '2003-04-05'), (3, 'O''Neil', 20, 4200.50, '2005-06-07'), (4, NULL, 20, NULL, NULL), (5, 'Eve', NULL, 3100.00, '2010-01-01')
insert into dept values (10, 'Sales', 1), (20, 'R&D', 3), (30, 'Empty', NULL)
insert into t values (1, 'x'), (1, 'x'), (2, NULL), (NULL, 'y'), (3, 'z')
insert into u values (1, 'p'), (3, 'q'), (4, NULL), (NULL, 'r')
