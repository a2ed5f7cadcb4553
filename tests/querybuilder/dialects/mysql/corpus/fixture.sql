-- The database the corpus's texts run over on MariaDB ("corpus"): NULLs,
-- duplicate rows, quotes, backslashes, tabs and accented letters in the
-- data, names that are keywords elsewhere, names with a blank and with a
-- backquote.
-- Source: written for this project's tests. Licence: the project's own.
CREATE TABLE t (a INT, b INT, c INT, d DATE, s VARCHAR(40), v VARCHAR(40), x DOUBLE, y DOUBLE,
                `key` INT, `date` DATE, `count` INT, `year` INT, `odd``name` INT);
INSERT INTO t VALUES
  (1, 2, 3, '2024-01-31', 'O''Brien', 'x', 1.5, NULL, 1, '2024-01-01', 10, 2024, 1),
  (1, 2, 3, '2024-01-31', 'O''Brien', 'x', 1.5, NULL, 1, '2024-01-01', 10, 2024, 1),
  (2, NULL, 5, NULL, 'back\\slash', 'y', -2.25, 0, 2, '2023-12-31', NULL, 2023, 2),
  (3, 4, NULL, '2000-02-29', 'tab\there', NULL, NULL, 7.5, NULL, NULL, 3, NULL, NULL),
  (NULL, 0, 1, '1999-12-31', '"quoted"', '', 0, 0, 3, '2024-02-29', 0, 1999, 4),
  (5, 5, 5, '2024-06-15', 'Chloé', 'It''s', 100, -1, 4, '2024-06-15', 7, 2024, 5);
CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(40) NULL, note TEXT NULL);
INSERT INTO customers VALUES
  (1, 'Alice', 'Berlin', 'O''Brien''s friend'),
  (2, 'Bob', NULL, 'C:\\temp\\'),
  (3, 'Chloe', 'Paris', NULL),
  (4, 'Dan', 'Berlin', 'line\nbreak'),
  (5, 'Bob', 'Rome', '"quoted" and \'single\'');
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NULL, amount DECIMAL(10,2) NULL, placed DATE NULL,
                     status VARCHAR(10) NOT NULL);
INSERT INTO orders VALUES
  (10, 1, 250.00, '2024-01-05', 'paid'),
  (11, 1, 99.90, '2024-02-11', 'paid'),
  (12, 2, 99.90, NULL, 'open'),
  (13, NULL, NULL, '2024-03-01', 'void'),
  (14, 4, 1200.50, '2023-12-24', 'paid'),
  (15, 5, 0.00, '2024-03-01', 'open');
CREATE TABLE `order items` (order_id INT NOT NULL, sku VARCHAR(10) NOT NULL, qty INT NULL, price DOUBLE NULL);
INSERT INTO `order items` VALUES
  (10, 'A-1', 2, 50), (10, 'B_2', 1, 150), (11, 'A-1', 1, 99.9), (12, 'A-1', NULL, 99.9),
  (14, 'C%3', 10, 120.05), (14, 'C%3', 10, 120.05);
CREATE VIEW big_orders AS SELECT id, amount FROM orders WHERE amount > 100;
CREATE FUNCTION twice(n INT) RETURNS INT DETERMINISTIC RETURN n * 2;
