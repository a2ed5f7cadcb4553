-- The tables the corpus's statements read, for the rows check on a private
-- PostgreSQL 15: NULLs, duplicate rows, quotes and backslashes in texts.
-- Source and licence: the project's own.
CREATE TABLE t (a integer, b text, c numeric(10, 2), d date, arr integer[], f boolean);
INSERT INTO t VALUES
  (1, 'one', 1.50, '2020-01-01', '{1,2,3}', true),
  (2, 'it''s', 2.25, '2021-06-15', '{4,5}', false),
  (2, 'it''s', 2.25, '2021-06-15', '{4,5}', false),
  (3, 'back\slash', NULL, NULL, NULL, NULL),
  (NULL, NULL, 0.00, '1999-12-31', '{}', true),
  (5, 'Abc%', -3.75, '2024-02-29', '{7,NULL,9}', false);
CREATE TABLE u (a integer, x text);
INSERT INTO u VALUES (1, 'x'), (2, 'y'), (2, 'y'), (4, NULL), (NULL, 'z');
CREATE SCHEMA s;
CREATE TABLE s.v (k integer, "Mixed Name" text);
INSERT INTO s.v VALUES (1, 'm1'), (3, 'm3');
