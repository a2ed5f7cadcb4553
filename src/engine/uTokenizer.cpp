#include "engine/uTokenizer.h"

#include <algorithm>

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

int CompareNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(AsciiUpper(a[i]));
        const unsigned char y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// 367 keywords.
const char* const kMSSQLKeywords =
    "ADD, EXCEPT, PERCENT, ALL, EXEC, PLAN, ALTER, EXECUTE, PRECISION, AND, EXISTS, PRIMARY, ANY, "
    "EXIT, PRINT, AS, FETCH, PROC, ASC, FILE, PROCEDURE, AUTHORIZATION, FILLFACTOR, PUBLIC, BACKUP, "
    "FOR, RAISERROR, BEGIN, FOREIGN, READ, BETWEEN, FREETEXT, READTEXT, BREAK, FREETEXTTABLE, "
    "RECONFIGURE, BROWSE, FROM, REFERENCES, BULK, FULL, REPLICATION, BY, FUNCTION, RESTORE, CASCADE, "
    "GOTO, RESTRICT, CASE, GRANT, RETURN, CHECK, GROUP, REVOKE, CHECKPOINT, HAVING, RIGHT, CLOSE, "
    "HOLDLOCK, ROLLBACK, CLUSTERED, IDENTITY, ROWCOUNT, COALESCE, IDENTITY_INSERT, ROWGUIDCOL, "
    "COLLATE, IDENTITYCOL, RULE, COLUMN, IF, SAVE, COMMIT, IN, SCHEMA, COMPUTE, INDEX, SELECT, "
    "CONSTRAINT, INNER, SESSION_USER, CONTAINS, INSERT, SET, CONTAINSTABLE, INTERSECT, SETUSER, "
    "CONTINUE, INTO, SHUTDOWN, CONVERT, IS, SOME, CREATE, JOIN, STATISTICS, CROSS, KEY, SYSTEM_USER, "
    "CURRENT, KILL, TABLE, CURRENT_DATE, LEFT, TEXTSIZE, CURRENT_TIME, LIKE, THEN, CURRENT_TIMESTAMP, "
    "LINENO, TO, CURRENT_USER, LOAD, TOP, CURSOR, NATIONAL, TRAN, DATABASE, NOCHECK, TRANSACTION, "
    "DBCC, NONCLUSTERED, TRIGGER, DEALLOCATE, NOT, TRUNCATE, DECLARE, NULL, TSEQUAL, DEFAULT, NULLIF, "
    "UNION, DELETE, OF, UNIQUE, DENY, OFF, UPDATE, DESC, OFFSETS, UPDATETEXT, DISK, ON, USE, "
    "DISTINCT, OPEN, USER, DISTRIBUTED, OPENDATASOURCE, VALUES, DOUBLE, OPENQUERY, VARYING, DROP, "
    "OPENROWSET, VIEW, DUMMY, OPENXML, WAITFOR, DUMP, OPTION, WHEN, ELSE, OR, WHERE, END, ORDER, "
    "WHILE, ERRLVL, OUTER, WITH, ESCAPE, OVER, WRITETEXT, ABSOLUTE, FOUND, PRESERVE, ACTION, FREE, "
    "PRIOR, ADMIN, GENERAL, PRIVILEGES, AFTER, GET, READS, AGGREGATE, GLOBAL, REAL, ALIAS, GO, "
    "RECURSIVE, ALLOCATE, REF, ARE, HOST, REFERENCING, ARRAY, HOUR, RELATIVE, ASSERTION, IGNORE, "
    "RESULT, AT, IMMEDIATE, RETURNS, BEFORE, INDICATOR, ROLE, BINARY, INITIALIZE, ROLLUP, BIT, "
    "INITIALLY, ROUTINE, BLOB, INOUT, ROW, BOOLEAN, INPUT, ROWS, BOTH, INT, SAVEPOINT, BREADTH, "
    "INTEGER, SCROLL, CALL, INTERVAL, SCOPE, CASCADED, ISOLATION, SEARCH, CAST, ITERATE, SECOND, "
    "CATALOG, LANGUAGE, SECTION, CHAR, LARGE, SEQUENCE, CHARACTER, LAST, SESSION, CLASS, LATERAL, "
    "SETS, CLOB, LEADING, SIZE, COLLATION, LESS, SMALLINT, COMPLETION, LEVEL, SPACE, CONNECT, LIMIT, "
    "SPECIFIC, CONNECTION, LOCAL, SPECIFICTYPE, CONSTRAINTS, LOCALTIME, SQL, CONSTRUCTOR, "
    "LOCALTIMESTAMP, SQLEXCEPTION, CORRESPONDING, LOCATOR, SQLSTATE, CUBE, MAP, SQLWARNING, "
    "CURRENT_PATH, MATCH, START, CURRENT_ROLE, MINUTE, STATE, CYCLE, MODIFIES, STATEMENT, DATA, "
    "MODIFY, STATIC, DATE, MODULE, STRUCTURE, DAY, MONTH, TEMPORARY, DEC, NAMES, TERMINATE, DECIMAL, "
    "NATURAL, THAN, DEFERRABLE, NCHAR, TIME, DEFERRED, NCLOB, TIMESTAMP, DEPTH, NEW, TIMEZONE_HOUR, "
    "DEREF, NEXT, TIMEZONE_MINUTE, DESCRIBE, NO, TRAILING, DESCRIPTOR, NONE, TRANSLATION, DESTROY, "
    "NUMERIC, TREAT, DESTRUCTOR, OBJECT, TRUE, DETERMINISTIC, OLD, UNDER, DICTIONARY, ONLY, UNKNOWN, "
    "DIAGNOSTICS, OPERATION, UNNEST, DISCONNECT, ORDINALITY, USAGE, DOMAIN, OUT, USING, DYNAMIC, "
    "OUTPUT, VALUE, EACH, PAD, VARCHAR, END-EXEC, PARAMETER, VARIABLE, EQUALS, PARAMETERS, WHENEVER, "
    "EVERY, PARTIAL, WITHOUT, EXCEPTION, PATH, WORK, EXTERNAL, POSTFIX, WRITE, FALSE, PREFIX, YEAR, "
    "FIRST, PREORDER, ZONE, FLOAT, PREPARE";

// 450 keywords.
const char* const kMySQLKeywords =
    "ACTION, ADD, AFTER, AGAINST, AGGREGATE, ALGORITHM, ALL, ALTER, ANALYZE, AND, ANY, AS, ASC, "
    "ASCII, ASENSITIVE, AUTO_INCREMENT, AVG, AVG_ROW_LENGTH, BACKUP, BDB, BEFORE, BEGIN, BERKELEYDB, "
    "BETWEEN, BINARY, BINLOG, BOTH, BTREE, BY, BYTE, CACHE, CALL, CASCADE, CASCADED, CASE, CHANGE, "
    "CHANGED, CHARACTER, CHARSET, CHECK, CHECKSUM, CIPHER, CLIENT, CLOSE, COLLATE, COLLATION, COLUMN, "
    "COLUMNS, COMMENT, COMMIT, COMMITTED, COMPRESSED, CONCURRENT, CONDITION, CONNECTION, CONSISTENT, "
    "CONSTRAINT, CONTAINS, CONTINUE, CONVERT, CREATE, CROSS, CUBE, CURRENT_DATE, CURRENT_TIME, "
    "CURRENT_TIMESTAMP, CURRENT_USER, CURSOR, DATA, DATABASE, DATABASES, DAY, DAY_HOUR, "
    "DAY_MICROSECOND, DAY_MINUTE, DAY_SECOND, DEALLOCATE, DEC, DECLARE, DEFAULT, DEFINER, DELAYED, "
    "DELAY_KEY_WRITE, DELETE, DESC, DESCRIBE, DES_KEY_FILE, DETERMINISTIC, DIRECTORY, DISABLE, "
    "DISCARD, DISTINCT, DISTINCTROW, DIV, DO, DROP, DUAL, DUMPFILE, DUPLICATE, DYNAMIC, EACH, ELSE, "
    "ELSEIF, ENABLE, ENCLOSED, END, ENGINE, ENGINES, ERRORS, ESCAPE, ESCAPED, EVENTS, EXECUTE, "
    "EXISTS, EXIT, EXPANSION, EXPLAIN, EXTENDED, FALSE, FAST, FETCH, FIELDS, FILE, FIRST, FIXED, "
    "FLUSH, FOR, FORCE, FOREIGN, FOUND, FRAC_SECOND, FROM, FULL, FULLTEXT, FUNCTION, "
    "GEOMETRYCOLLECTION, GET_FORMAT, GLOBAL, GOTO, GRANT, GRANTS, GROUP, HANDLER, HASH, HAVING, HELP, "
    "HIGH_PRIORITY, HOSTS, HOUR, HOUR_MICROSECOND, HOUR_MINUTE, HOUR_SECOND, IDENTIFIED, IF, IGNORE, "
    "IMPORT, IN, INDEX, INDEXES, INFILE, INNER, INNOBASE, INNODB, INOUT, INSENSITIVE, INSERT, "
    "INSERT_METHOD, INTERVAL, INTO, INVOKER, IO_THREAD, IS, ISOLATION, ISSUER, ITERATE, JOIN, KEY, "
    "KEYS, KILL, LABEL, LANGUAGE, LAST, LEADING, LEAVE, LEAVES, LEFT, LEVEL, LIKE, LIMIT, LINES, "
    "LINESTRING, LOAD, LOCAL, LOCALTIME, LOCALTIMESTAMP, LOCK, LOCKS, LOGS, LONG, LOOP, LOW_PRIORITY, "
    "MASTER, MASTER_CONNECT_RETRY, MASTER_HOST, MASTER_LOG_FILE, MASTER_LOG_POS, MASTER_PASSWORD, "
    "MASTER_PORT, MASTER_SERVER_ID, MASTER_SSL, MASTER_SSL_CA, MASTER_SSL_CAPATH, MASTER_SSL_CERT, "
    "MASTER_SSL_CIPHER, MASTER_SSL_KEY, MASTER_USER, MATCH, MAX_CONNECTIONS_PER_HOUR, "
    "MAX_QUERIES_PER_HOUR, MAX_ROWS, MAX_UPDATES_PER_HOUR, MEDIUM, MERGE, MICROSECOND, MIDDLEINT, "
    "MINUTE, MINUTE_MICROSECOND, MINUTE_SECOND, MIN_ROWS, MOD, MODE, MODIFIES, MODIFY, MONTH, "
    "MULTILINESTRING, MULTIPOINT, MULTIPOLYGON, NAME, NAMES, NATIONAL, NATURAL, NDB, NDBCLUSTER, NEW, "
    "NEXT, NO, NONE, NOT, NO_WRITE_TO_BINLOG, NULL, OFFSET, OLD_PASSWORD, ON, ONE_SHOT, OPEN, "
    "OPTIMIZE, OPTION, OPTIONALLY, OR, ORDER, OUT, OUTER, OUTFILE, PACK_KEYS, PARTIAL, PASSWORD, "
    "POINT, POLYGON, PRECISION, PREPARE, PREV, PRIMARY, PRIVILEGES, PROCEDURE, PROCESS, PROCESSLIST, "
    "PURGE, QUARTER, QUERY, QUICK, RAID0, RAID_CHUNKS, RAID_CHUNKSIZE, RAID_TYPE, READ, READS, "
    "REFERENCES, REGEXP, RELAY_LOG_FILE, RELAY_LOG_POS, RELAY_THREAD, RELOAD, RENAME, REPAIR, REPEAT, "
    "REPEATABLE, REPLACE, REPLICATION, REQUIRE, RESET, RESTORE, RESTRICT, RETURN, RETURNS, REVOKE, "
    "RIGHT, RLIKE, ROLLBACK, ROLLUP, ROW, ROWS, ROW_FORMAT, RTREE, SAVEPOINT, SCHEMA, SCHEMAS, "
    "SECOND, SECOND_MICROSECOND, SECURITY, SELECT, SENSITIVE, SEPARATOR, SERIAL, SERIALIZABLE, "
    "SESSION, SHARE, SHOW, SHUTDOWN, SIGNED, SIMPLE, SLAVE, SNAPSHOT, SOME, SONAME, SOUNDS, SPATIAL, "
    "SPECIFIC, SQL, SQLEXCEPTION, SQLSTATE, SQLWARNING, SQL_BIG_RESULT, SQL_BUFFER_RESULT, SQL_CACHE, "
    "SQL_CALC_FOUND_ROWS, SQL_NO_CACHE, SQL_SMALL_RESULT, SQL_THREAD, SQL_TSI_DAY, "
    "SQL_TSI_FRAC_SECOND, SQL_TSI_HOUR, SQL_TSI_MINUTE, SQL_TSI_MONTH, SQL_TSI_QUARTER, "
    "SQL_TSI_SECOND, SQL_TSI_WEEK, SQL_TSI_YEAR, SSL, START, STARTING, STATUS, STOP, STORAGE, "
    "STRAIGHT_JOIN, STRING, STRIPED, SUBJECT, SUPER, TABLE, TABLES, TABLESPACE, TEMPORARY, TEMPTABLE, "
    "TERMINATED, THEN, TIMESTAMPADD, TIMESTAMPDIFF, TO, TRAILING, TRANSACTION, TRIGGER, TRUE, "
    "TRUNCATE, TYPE, TYPES, UNCOMMITTED, UNDEFINED, UNDO, UNICODE, UNION, UNIQUE, UNKNOWN, UNLOCK, "
    "UNSIGNED, UNTIL, UPDATE, USAGE, USE, USER, USER_RESOURCES, USE_FRM, USING, UTC_DATE, UTC_TIME, "
    "UTC_TIMESTAMP, VALUE, VALUES, VARIABLES, VARYING, VIEW, WARNINGS, WEEK, WHEN, WHERE, WHILE, "
    "WITH, WORK, WRITE, X509, XOR, YEAR_MONTH, ZEROFILL, TINYINT, SMALLINT, MEDIUMINT, INT, INTEGER, "
    "BIGINT, FLOAT, DOUBLE, REAL, DECIMAL, NUMERIC, DATE, DATETIME, TIMESTAMP, TIME, YEAR, CHAR, "
    "VARCHAR, TINYBLOB, TINYTEXT, TEXT, MEDIUMBLOB, MEDIUMTEXT, LONGBLOB, LONGTEXT, ENUM, SET, "
    "VARBINARY";

// 320 keywords.
const char* const kPgSQLKeywords =
    "ABORT, ACCESS, ADD, AFTER, AGGREGATE, ALIGNMENT, ALL, ALTER, ANALYZE, AND, ANY, AS, ASC, "
    "BACKWARD, BASETYPE, BEFORE, BEGIN, BETWEEN, BINARY, BY, CACHE, CASCADE, CASE, CAST, "
    "CHARACTERISTICS, CHECK, CHECKPOINT, CLOSE, CLUSTER, COLLATE, COLUMN, COMMENT, COMMIT, "
    "COMMUTATOR, CONSTRAINT, CONSTRAINTS, COPY, CREATE, CREATEDB, CREATEUSER, CROSS, CURRENT_DATE, "
    "CURRENT_TIMESTAMP, CURSOR, CYCLE, DATABASE, DECLARE, DEFAULT, DEFERRABLE, DELETE, DELIMITER, "
    "DELIMITERS, DESC, DISTINCT, DO, DROP, EACH, ELEMENT, ELSE, ENCODING, END, ESCAPE, EXCEPT, "
    "EXCLUSIVE, EXECUTE, EXISTS, EXPLAIN, EXTERNALLENGTH, FALSE, FETCH, FOR, FORCE, FOREIGN, FORWARD, "
    "FREEZE, FROM, FULL, FUNCTION, GRANT, GROUP, HANDLER, HASHES, HAVING, IMMEDIATE, IN, INCREMENT, "
    "INDEX, INHERITS, INITCOND, INITIALLY, INNER, INPUT, INSENSITIVE, INSERT, INSTEAD, "
    "INTERNALLENGTH, INTERSECT, INTO, IS, ISOLATION, JOIN, KEY, LANCOMPILER, LANGUAGE, LEFT, LEFTARG, "
    "LEVEL, LIKE, LIMIT, LISTEN, LOAD, LOCAL, LOCATION, LOCK, MATCH, MAXVALUE, MINVALUE, MOVE, "
    "NATURAL, NEGATOR, NEW, NEXT, NOCREATEDB, NOCREATEUSER, NONE, NOT, NOTHING, NOTIFY, NULL, OF, "
    "OFF, OFFSET, OIDS, OLD, ON, ONLY, OPERATOR, OPTION, OR, ORDER, OUTER, OUTPUT, OWNER, "
    "PASSEDBYVALUE, PASSWORD, PRIMARY, PRIOR, PRIVILEGES, PROCEDURAL, PROCEDURE, RECEIVE, REFERENCES, "
    "REINDEX, RELATIVE, RENAME, REPLACE, RESET, RESTRICT, RETURNS, RIGHT, RIGHTARG, ROLLBACK, ROW, "
    "RULE, SCROLL, SELECT, SEND, SEQUENCE, SERIALIZABLE, SESSION_USER, SET, SFUNC, SHARE, SHOW, SOME, "
    "SORT1, SORT2, START, STATEMENT, STATISTICS, STDOUT, STORAGE, STYPE, SYSID, TABLE, TEMP, "
    "TEMPLATE, TEMPORARY, THEN, TO, TOAST, TRIGGER, TRUE, TRUNCATE, TRUSTED, TYPE, UNENCRYPTED, "
    "UNION, UNIQUE, UNKNOWN, UNLISTEN, UPDATE, USER, USING, VACUUM, VALID, VALUES, VARIABLE, VERBOSE, "
    "VIEW, WHEN, WHERE, WITH, WITHOUT, ZONE, _ABSTIME, _ACLITEM, _BIT, _BOOL, _BOX, _BPCHAR, _BYTEA, "
    "_CHAR, _CID, _CIDR, _CIRCLE, _FLOAT4, _FLOAT8, _INET, _INT2, _INT2VECTOR, _INT4, _INT8, "
    "_INTERVAL, _LINE, _LSEG, _MONEY, _NAME, _NUMERIC, _OID, _OIDVECTOR, _PATH, _POINT, _POLYGON, "
    "_REGPROC, _RELTIME, _TID, _TIME, _TIMESTAMP, _TIMESTAMPTZ, _TIMETZ, _TINTERVAL, _VARBIT, "
    "_VARCHAR, _XID, ACLITEM, BIGINT, BIGSERIAL, BIT, BOOL, BOOLEAN, BOX, BPCHAR, BYTEA, CHAR, CID, "
    "CIDR, DATE, DOUBLE, FLOAT4, FLOAT8, INET, INT2, INT2VECTOR, INT4, INT8, INTEGER, INTERVAL, LSEG, "
    "MACADDR, MONEY, NAME, NUMERIC, OID, OIDVECTOR, OPAQUE, PATH, POINT, POLYGON, PRECISION, "
    "REFCURSOR, REGPROC, RELTIME, SERIAL, SMALLINT, SMGR, TEXT, TID, TIME, TIMESTAMP, TIMETZ, "
    "TINTERVAL, VARBIT, VARCHAR, VARYING, XID, HOUR, DAY, DECADE, CENTURY, DOW, DOY, EPOCH, "
    "MICROSECONDS, MILLENNIUM, MILLISECONDS, QUARTER, SECOND, WEEK, YEAR";

// 282 keywords.
const char* const kIBKeywords =
    "ACTION, ACTIVE, ADD, ADMIN, AFTER, ALL, ALTER, AND, OR, ANY, AS, ASC, ASCENDING, AT, AUTO, "
    "AUTODDL, BASED, BASENAME, BASE_NAME, BEFORE, BEGIN, BETWEEN, BLOB, BLOBEDIT, BREAK, BUFFER, BY, "
    "CACHE, CASCADE, CHAR, CHARACTER, CHARACTER_LENGTH, CHAR_LENGTH, CHECK, CHECK_POINT_LEN, "
    "CHECK_POINT_LENGTH, COLLATE, COLLATION, COLUMN, COMMIT, COMMITTED, COMPILETIME, COMPUTED, CLOSE, "
    "CONDITIONAL, CONNECT, CONSTRAINT, CONTAINING, CONTINUE, CREATE, CSTRING, CURRENT, CURRENT_DATE, "
    "CURRENT_ROLE, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_USER, CURSOR, DATABASE, DATE, DAY, "
    "DB_KEY, DEBUG, DEC, DECIMAL, DECLARE, DEFAULT, DELETE, DESC, DESCENDING, DESCRIBE, DESCRIPTOR, "
    "DISCONNECT, DISPLAY, DISTINCT, DO, DOMAIN, DOUBLE, DROP, ECHO, EDIT, ELSE, END, ENTRY_POINT, "
    "ESCAPE, EVENT, EXCEPTION, EXECUTE, EXISTS, EXIT, EXTERN, EXTERNAL, EXTRACT, FETCH, FILE, FILTER, "
    "FIRST, FLOAT, FOR, FOREIGN, FOUND, FREE_IT, FROM, FULL, FUNCTION, GDSCODE, GENERATOR, GLOBAL, "
    "GOTO, GRANT, GROUP, GROUP_COMMIT_WAIT, GROUP_COMMIT_WAIT_TIME, HAVING, HELP, HOUR, IF, "
    "IMMEDIATE, IN, INACTIVE, INDEX, INDICATOR, INIT, INNER, INPUT, INPUT_TYPE, INSERT, INT, INTEGER, "
    "INTO, IS, ISOLATION, ISQL, JOIN, KEY, LC_MESSAGES, LC_TYPE, LEFT, LENGTH, LEV, LEVEL, LIKE, "
    "LOGFILE, LOG_BUFFER_SIZE, LOG_BUF_SIZE, LONG, MANUAL, MAXIMUM, MAXIMUM_SEGMENT, MAX_SEGMENT, "
    "MERGE, MESSAGE, MINIMUM, MINUTE, MODULE_NAME, MONTH, NAMES, NATIONAL, NATURAL, NCHAR, NO, "
    "NOAUTO, NOT, NULL, NUMERIC, NUM_LOG_BUFS, NUM_LOG_BUFFERS, OCTET_LENGTH, OF, ON, ONLY, OPEN, "
    "OPTION, ORDER, OUTER, OUTPUT, OUTPUT_TYPE, OVERFLOW, PAGE, PAGELENGTH, PAGES, PAGE_SIZE, "
    "PARAMETER, PASSWORD, PLAN, POSITION, POST_EVENT, PRECISION, PREPARE, PROCEDURE, PROTECTED, "
    "PRIMARY, PRIVILEGES, PUBLIC, QUIT, RAW_PARTITIONS, RDB$DB_KEY, READ, REAL, RECORD_VERSION, "
    "RECREATE, REFERENCES, RELEASE, RESERV, RESERVING, RESTRICT, RETAIN, RETURN, RETURNING_VALUES, "
    "RETURNS, REVOKE, RIGHT, ROLE, ROLLBACK, RUNTIME, SCHEMA, SECOND, SEGMENT, SELECT, SET, SHADOW, "
    "SHARED, SHELL, SHOW, SINGULAR, SIZE, SKIP, SMALLINT, SNAPSHOT, SOME, SORT, SQLCODE, SQLERROR, "
    "SQLWARNING, STABILITY, STARTING, STARTS, STATEMENT, STATIC, STATISTICS, SUBSTRING, SUB_TYPE, "
    "SUSPEND, TABLE, TERMINATOR, THEN, TIME, TIMESTAMP, TO, TRANSACTION, TRANSLATE, TRANSLATION, "
    "TRIGGER, TRIM, TYPE, UNCOMMITTED, UNION, UNIQUE, UPDATE, USER, USING, VALUE, VALUES, VARCHAR, "
    "VARIABLE, VARYING, VERSION, VIEW, WAIT, WEEKDAY, WHEN, WHENEVER, WHERE, WHILE, WITH, WORK, "
    "WRITE, YEAR, YEARDAY, ROWS, PERCENT, TIES";

// 448 keywords.
const char* const kDB2Keywords =
    "ADD, AFTER, ALIAS, ALL, ALLOCATE, ALLOW, ALTER, AND, ANY, APPLICATION, AS, ASSOCIATE, ASUTIME, "
    "AUDIT, AUTHORIZATION, AUX, AUXILIARY, BEFORE, BEGIN, BETWEEN, BINARY, BUFFERPOOL, BY, CACHE, "
    "CALL, CALLED, CAPTURE, CARDINALITY, CASCADED, CASE, CAST, CCSID, CHAR, CHARACTER, CHECK, CLOSE, "
    "CLUSTER, COLLECTION, COLLID, COLUMN, COMMENT, COMMIT, CONCAT, CONDITION, CONNECT, CONNECTION, "
    "CONSTRAINT, CONTAINS, CONTINUE, CREATE, CROSS, CURRENT, CURRENT_DATE, CURRENT_LC_CTYPE, "
    "CURRENT_PATH, CURRENT_SERVER, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_TIMEZONE, CURRENT_USER, "
    "CURSOR, CYCLE, DATA, DATABASE, DAY, DAYS, DB2GENERAL, DB2GENRL, DB2SQL, DBINFO, DECLARE, "
    "DEFAULT, DEFAULTS, DEFINITION, DELETE, DESCRIPTOR, DETERMINISTIC, DISALLOW, DISCONNECT, "
    "DISTINCT, DO, DOUBLE, DROP, DSNHATTR, DSSIZE, DYNAMIC, EACH, EDITPROC, ELSE, ELSEIF, ENCODING, "
    "END, END-EXEC, END-EXEC1, ERASE, ESCAPE, EXCEPT, EXCEPTION, EXCLUDING, EXECUTE, EXISTS, EXIT, "
    "EXTERNAL, FENCED, FETCH, FIELDPROC, FILE, FINAL, FOR, FOREIGN, FREE, FROM, FULL, FUNCTION, "
    "GENERAL, GENERATED, GET, GLOBAL, GO, GOTO, GRANT, GRAPHIC, GROUP, HANDLER, HAVING, HOLD, HOUR, "
    "HOURS, IDENTITY, IF, IMMEDIATE, IN, INCLUDING, INCREMENT, INDEX, INDICATOR, INHERIT, INNER, "
    "INOUT, INSENSITIVE, INSERT, INTEGRITY, INTO, IS, ISOBID, ISOLATION, ITERATE, JAR, JAVA, JOIN, "
    "KEY, LABEL, LANGUAGE, LC_CTYPE, LEAVE, LEFT, LIKE, LINKTYPE, LOCAL, LOCALE, LOCATOR, LOCATORS, "
    "LOCK, LOCKMAX, LOCKSIZE, LONG, LOOP, MAXVALUE, MICROSECOND, MICROSECONDS, MINUTE, MINUTES, "
    "MINVALUE, MODE, MODIFIES, MONTH, MONTHS, NEW, NEW_TABLE, NO, NOCACHE, NOCYCLE, NODENAME, "
    "NODENUMBER, NOMAXVALUE, NOMINVALUE, NOORDER, NOT, NULL, NULLS, NUMPARTS, OBID, OF, OLD, "
    "OLD_TABLE, ON, OPEN, OPTIMIZATION, OPTIMIZE, OPTION, OR, ORDER, OUT, OUTER, OVERRIDING, PACKAGE, "
    "PARAMETER, PART, PARTITION, PATH, PIECESIZE, PLAN, POSITION, PRECISION, PREPARE, PRIMARY, "
    "PRIQTY, PRIVILEGES, PROCEDURE, PROGRAM, PSID, QUERYNO, READ, READS, RECOVERY, REFERENCES, "
    "REFERENCING, RELEASE, RENAME, REPEAT, RESET, RESIGNAL, RESTART, RESTRICT, RESULT, "
    "RESULT_SET_LOCATOR, RETURN, RETURNS, REVOKE, RIGHT, ROLLBACK, ROUTINE, ROW, ROWS, RRN, RUN, "
    "SAVEPOINT, SCHEMA, SCRATCHPAD, SECOND, SECONDS, SECQTY, SECURITY, SELECT, SENSITIVE, SET, "
    "SIGNAL, SIMPLE, SOME, SOURCE, SPECIFIC, SQL, SQLID, STANDARD, START, STATIC, STAY, STOGROUP, "
    "STORES, STYLE, SUBPAGES, SUBSTRING, SYNONYM, SYSFUN, SYSIBM, SYSPROC, SYSTEM, TABLE, TABLESPACE, "
    "THEN, TO, TRANSACTION, TRIGGER, TRIM, TYPE, UNDO, UNION, UNIQUE, UNTIL, UPDATE, USAGE, USER, "
    "USING, VALIDPROC, VALUES, VARIABLE, VARIANT, VCAT, VIEW, VOLUMES, WHEN, WHERE, WHILE, WITH, WLM, "
    "WRITE, YEAR, YEARS, ABSOLUTE, ACTION, ADMIN, AGGREGATE, ARE, ARRAY, ASC, ASSERTION, AT, BIT, "
    "BLOB, BOOLEAN, BOTH, BREADTH, CASCADE, CATALOG, CLASS, CLOB, COLLATE, COLLATION, COMPLETION, "
    "CONSTRAINTS, CONSTRUCTOR, CORRESPONDING, CUBE, CURRENT_ROLE, DATE, DEALLOCATE, DEC, DECIMAL, "
    "DEFERRABLE, DEFERRED, DEPTH, DEREF, DESC, DESCRIBE, DESTROY, DESTRUCTOR, DIAGNOSTICS, "
    "DICTIONARY, DOMAIN, EQUALS, EVERY, EXEC, FALSE, FIRST, FLOAT, FOUND, GROUPING, HOST, IGNORE, "
    "INITIALIZE, INITIALLY, INPUT, INT, INTEGER, INTERSECT, INTERVAL, LARGE, LAST, LATERAL, LEADING, "
    "LESS, LEVEL, LIMIT, LOCALTIME, LOCALTIMESTAMP, MAP, MATCH, MODIFY, MODULE, NAMES, NATIONAL, "
    "NATURAL, NCHAR, NCLOB, NEXT, NONE, NUMERIC, OBJECT, OFF, ONLY, OPERATION, ORDINALITY, OUTPUT, "
    "PAD, PARAMETERS, PARTIAL, POSTFIX, PREFIX, PREORDER, PRESERVE, PRIOR, PUBLIC, REAL, RECURSIVE, "
    "REF, RELATIVE, ROLE, ROLLUP, SCOPE, SCROLL, SEARCH, SECTION, SEQUENCE, SESSION, SESSION_USER, "
    "SETS, SIZE, SMALLINT, SPACE, SPECIFICTYPE, SQLEXCEPTION, SQLSTATE, SQLWARNING, STATE, STATEMENT, "
    "STRUCTURE, SYSTEM_USER, TEMPORARY, TERMINATE, THAN, TIME, TIMESTAMP, TIMEZONE_HOUR, "
    "TIMEZONE_MINUTE, TRAILING, TRANSLATION, TREAT, TRUE, UNDER, UNKNOWN, UNNEST, VALUE, VARCHAR, "
    "VARYING, WHENEVER, WITHOUT, WORK, ZONE";

// 395 keywords.
const char* const kOraKeywords =
    "ACCESS, ACCOUNT, ACTIVATE, ADD, ADMIN, ADVISE, ALL, ALLOCATE, ALTER, ANALYZE, ANCILLARY, AND, "
    "ANY, ARCHIVELOG, AS, ASC, ASSOCIATE, ATTRIBUTES, AUDIT, AUTHENTICATED, AUTHID, AUTOALLOCATE, "
    "AUTOEXTEND, AUTOMATIC, BACKUP, BECOME, BEFORE, BEGIN, BEHALF, BETWEEN, BINDING, BLOCK, BODY, "
    "BUFFER_POOL, BY, CACHE, CANCEL, CASCADE, CAST, CATEGORY, CHAINED, CHANGE, CHARACTER, CHECK, "
    "CHECKPOINT, CHILD, CHUNK, CLASS, CLONE, CLUSTER, COALESCE, COBOL, COLUMN, COLUMNS, COMMENT, "
    "COMPATIBILITY, COMPILE, COMPLETE, COMPOSITE_LIMIT, COMPRESS, COMPUTE, CONNECT, CONNECT_TIME, "
    "CONSTRAINT, CONSTRAINTS, CONTENTS, CONTEXT, CONTINUE, CONTROL, CONTROLFILE, COST, CPU_PER_CALL, "
    "CPU_PER_SESSION, CREATE, CURRENT, CURRENT_USER, CYCLE, DANGLING, DATAFILE, DEALLOCATE, DEBUG, "
    "DEFAULT, DEFERRED, DEFINER, DELETE, DEMAND, DETERMINES, DICTIONARY, DIMENSION, DIRECTORY, "
    "DISABLE, DISASSOCIATE, DISMOUNT, DISTINCT, DISTRIBUTED, DML, DROP, ELSE, ENABLE, ESCAPE, "
    "ESTIMATE, EVENTS, EXCEPT, EXCEPTIONS, EXCHANGE, EXCLUDING, EXCLUSIVE, EXISTS, EXPIRE, EXPLAIN, "
    "EXTENT, EXTERNALLY, FAILED_LOGIN_ATTEMPTS, FAST, FILE, FLUSH, FOR, FORCE, FOREIGN, FORTRAN, "
    "FREELIST, FREELISTS, FROM, FUNCTION, FUNCTIONS, GENERATED, GLOBAL, GLOBAL_NAME, GLOBALLY, GO, "
    "GRANT, GROUP, GROUPS, HASH, HAVING, HEAP, HIERARCHY, IDENTIFIED, IDLE_TIME, IMMEDIATE, IN, "
    "INCLUDING, INCREMENT, INDEX, INDEXTYPE, INDEXTYPES, INFILE, INITIAL, INITIALLY, INITRANS, "
    "INSERT, INSTANCE, INT, INTERSECT, INTO, INNER, INVALIDATE, IS, JAVA, JOIN, KEEP, KEY, KILL, "
    "LAYERLISTS, LEVEL, LIBRARY, LIKE, LIMIT, LINK, LIST, LOB, LOCAL, LOCATOR, LOCK, LOGFILE, "
    "LOGGING, LOGICAL_READS_PER_CALL, LOGICAL_READS_PER_SESSION, MANAGE, MANAGED, MANUAL, MAP, "
    "MASTER, MATERIALIZED, MAXDATAFILES, MAXEXTENTS, MAXINSTANCES, MAXLOGFILES, MAXLOGHISTORY, "
    "MAXLOGMEMBERS, MAXSIZE, MAXTRANS, MAXVALUE, MEMBER, MINEXTENTS, MINIMIZE, MINIMUM, MINUS, "
    "MINVALUE, MODE, MODIFY, MODULE, MOUNT, MOVE, MOVEMENT, MULTISET, NAMED, NATIONAL, NESTED, NEVER, "
    "NEXT, NO, NOARCHIVELOG, NOAUDIT, NOCACHE, NOCOMPRESS, NOCYCLE, NOFORCE, NOLOGGING, NOMAXVALUE, "
    "NOMINIMIZE, NOMINVALUE, NONE, NOORDER, NORELY, NORESETLOGS, NOREVERSE, NORMAL, NOSORT, NOT, "
    "NOTHING, NOVALIDATE, NOWAIT, NULL, OF, OFFLINE, OID, ON, ONLINE, ONLY, OPERATOR, OPTIMAL, "
    "OPTION, OR, ORDER, OUTLINE, OVERFLOW, OWN, PACKAGE, PACKAGES, PARALLEL, PARAMETERS, PARTITIONS, "
    "PASSWORD, PASSWORD_GRACE_TIME, PASSWORD_LIFE_TIME, PASSWORD_LOCK_TIME, PASSWORD_REUSE_MAX, "
    "PASSWORD_REUSE_TIME, PASSWORD_VERIFY_FUNCTION, PCTFREE, PCTINCREASE, PCTTHRESHOLD, PCTUSED, "
    "PCTVERSION, PERCENT, PERMANENT, PLAN, PLI, POST_TRANSACTION, PREBUILD, PRECISION, PRIMARY, "
    "PRIOR, PRIVATE_SGA, PRIVILEGES, PROCEDURE, PROFILE, PUBLIC, QUERY, QUOTA, READ, REBUILD, "
    "RECORDS_PER_BLOCK, RECOVER, RECOVERABLE, RECOVERY, RECYCLE, REDUCED, REFERENCES, REFRESH, RELY, "
    "RENAME, RESET, RESETLOGS, RESIZE, RESOLVE, RESOLVER, RESOURCE, RESTRICT, RESTRICTED, RESUME, "
    "REUSE, REVOKE, REWRITE, ROLE, ROLES, ROW, ROWLABEL, ROWNUM, ROWS, SAMPLE, SCN, SCOPE, SECTION, "
    "SEGMENT, SELECT, SELECTIVITY, SEQUENCE, SESSION, SESSIONS_PER_USER, SET, SHARE, SHARED, "
    "SHARED_POOL, SHRINK, SIZE, SNAPSHOT, SOME, SORT, SOURCE, SPECIFICATION, SPECIFIED, SPLIT, "
    "STANDBY, START, START_DATE, STATISTICS, STOP, STORAGE, STRUCTURE, SUBPARTITION, SUBPARTITIONS, "
    "SUCCESSFUL, SUSPEND, SWITCH, SYNONYM, SYSTEM, TABLE, TABLESPACE, TEMPFILE, TEMPORARY, THE, THEN, "
    "THREAD, THROUGH, TIME, TIMEOUT, TO, TRACING, TRANSACTION, TRIGGER, TRUNCATE, TYPE, TYPES, "
    "UNARCHIVED, UNDER, UNIFORM, UNION, UNIQUE, UNLIMITED, UNLOCK, UNRECOVERABLE, UNTIL, UNUSABLE, "
    "UNUSED, UPDATE, VALIDATE, VALIDATION, VALUES, VARGRAPHIC, VARRAY, VIEW, WHERE, WITH, WITHOUT, "
    "WRAPPED, OUTER, LEFT, RIGHT, FULL, CROSS, NATURAL, MODEL, RETURNING";

}  // namespace

// ---------------------------------------------------------------------------
// TToken

void TToken::Reset() {
    Kinds = TokenKind(tkWord);
    Text.clear();
    LeadingSpace.clear();
    Column = 0;
    Line = 1;
    Position = 0;
}

// ---------------------------------------------------------------------------
// TTokenizer

size_t TTokenizer::KeyHash::operator()(std::string_view s) const {
    size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(AsciiUpper(c))) * 1099511628211ull;
    return h;
}

bool TTokenizer::KeyEqual::operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

TTokenizer::TTokenizer() {
    Reset();
    TTokenizer::InitDialect();
}

void TTokenizer::InitDialect() {
    blanks_.reset();
    for (int c = 0; c <= 32; ++c) blanks_.set(static_cast<size_t>(c));
    delimiters_.reset();
    for (unsigned char c : std::string_view("!#$%&()*+,-./;<=>[\\]|")) delimiters_.set(c);
}

void TTokenizer::Reset() {
    token_.Reset();
    text_.clear();
    pos_ = 1;
    line_ = 1;
    column_ = 1;
}

void TTokenizer::SetText(std::string_view text) {
    Reset();
    text_.assign(text);
    NextToken();
}

void TTokenizer::SetKeywords(std::string_view commaText) {
    keywords_.clear();
    keywordSet_.clear();
    size_t i = 0;
    while (i < commaText.size()) {
        while (i < commaText.size() && (commaText[i] == ',' || blanks_.test(static_cast<unsigned char>(commaText[i])))) ++i;
        const size_t start = i;
        while (i < commaText.size() && commaText[i] != ',' && !blanks_.test(static_cast<unsigned char>(commaText[i]))) ++i;
        if (i > start) keywords_.emplace_back(commaText.substr(start, i - start));
    }
    std::stable_sort(keywords_.begin(), keywords_.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    keywordSet_.insert(keywords_.begin(), keywords_.end());
}

bool TTokenizer::IsKeyword(std::string_view text) const { return keywordSet_.find(text) != keywordSet_.end(); }

bool TTokenizer::IsIdentifier(std::string_view text) const {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsIdentifierChar(c)) return false;
    return true;
}

bool TTokenizer::IsIdentifierChar(char ch) const {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

char TTokenizer::CharAt(size_t position) const {
    return position >= 1 && position <= text_.size() ? text_[position - 1] : '\0';
}

void TTokenizer::Advance() {
    ++pos_;
    // Only CR LF starts a new line; a lone LF does not.
    if (pos_ <= text_.size() && pos_ >= 3 && text_[pos_ - 3] == '\r' && text_[pos_ - 2] == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
}

void TTokenizer::AppendAndAdvance() {
    token_.Text += Current();
    Advance();
}

bool TTokenizer::MatchesAt(std::string_view s) const {
    return !s.empty() && pos_ - 1 + s.size() <= text_.size() && text_.compare(pos_ - 1, s.size(), s) == 0;
}

const TToken& TTokenizer::NextToken() {
    do {
        ReadToken();
    } while (SkipComments && token_.Has(tkComment));
    if (AbortAtEnd && token_.Has(tkEnd)) throw ETokenizerAbort();
    return token_;
}

void TTokenizer::ReadToken() {
    token_.Reset();
    while (!AtEnd() && blanks_.test(static_cast<unsigned char>(Current()))) {
        token_.LeadingSpace += Current();
        Advance();
    }
    token_.Column = column_;
    token_.Line = line_;
    token_.Position = static_cast<int>(pos_);

    if (AtEnd()) {
        // The end token has no text: a character of code 0 must never reach
        // SQL that is rebuilt from the tokens.
        token_.Kinds = TokenKind(tkEnd);
        Advance();
        return;
    }
    const char c = Current();
    for (const TIdentifierQuote& quote : IdentifierQuotes) {
        if (quote.OpenChar == c) {
            ScanQuoted(quote, false);
            return;
        }
    }
    for (const TCommentString& comment : CommentStrings) {
        if (MatchesAt(comment.BeginText)) {
            ScanComment(comment);
            return;
        }
    }
    for (const TOperator& op : Operators) {
        if (MatchesAt(op.Text)) {
            for (size_t i = 0; i < op.Text.size(); ++i) AppendAndAdvance();
            token_.Kinds = TokenKind(tkSymbol);
            return;
        }
    }
    if (delimiters_.test(static_cast<unsigned char>(c))) {
        AppendAndAdvance();
        token_.Kinds = TokenKind(tkSymbol);
        return;
    }
    ScanWord();
}

void TTokenizer::ScanWord() {
    const bool mysql = DialectId() == 1;
    const bool mssql = DialectId() == 3;
    while (!AtEnd()) {
        const char appended = Current();
        AppendAndAdvance();
        if (AtEnd()) break;
        const char next = Current();
        if (mssql && appended == '\'' && next == '[') {
            // N'[a]' is a string, not a word cut at the bracket.
            for (const TIdentifierQuote& quote : IdentifierQuotes) {
                if (quote.OpenChar == '\'') {
                    ScanQuoted(quote, true);
                    return;
                }
            }
        }
        const size_t n = token_.Text.size();
        const bool exponent = (appended == 'E' || appended == 'e') && n >= 2 && token_.Text[n - 2] >= '0' &&
                              token_.Text[n - 2] <= '9' && (next == '+' || next == '-') && Next() >= '0' &&
                              Next() <= '9';
        if (exponent) continue;
        const unsigned char u = static_cast<unsigned char>(next);
        if (delimiters_.test(u) || blanks_.test(u)) break;
        if (mysql && std::any_of(IdentifierQuotes.begin(), IdentifierQuotes.end(),
                                 [next](const TIdentifierQuote& q) { return q.OpenChar == next; }))
            break;
    }
    if (IsKeyword(token_.Text))
        token_.Kinds = TokenKind(tkKeyword);
    else if (IsIdentifier(token_.Text))
        token_.Kinds = TokenKind(tkIdentifier);
    else
        token_.Kinds = TokenKind(tkWord);
}

void TTokenizer::ScanQuoted(const TIdentifierQuote& quote, bool alreadyOpen) {
    if (!alreadyOpen) AppendAndAdvance();
    const char close = quote.CloseChar;
    while (!AtEnd()) {
        const char c = Current();
        if (c == '\\' && close == '\'' && Next() == '\'') {
            // A backslash-escaped quote stays inside the literal.
            AppendAndAdvance();
            AppendAndAdvance();
            continue;
        }
        AppendAndAdvance();
        if (c != close) continue;
        if (quote.Doubling && Current() == close && !AtEnd()) {
            AppendAndAdvance();
            continue;
        }
        break;
    }
    token_.Kinds = TokenKind(tkQuoted);
    if (quote.MarksIdentifier) token_.Kinds |= TokenKind(tkIdentifier);
    if (quote.MarksString) token_.Kinds |= TokenKind(tkString);
}

void TTokenizer::ScanComment(const TCommentString& comment) {
    for (size_t i = 0; i < comment.BeginText.size(); ++i) AppendAndAdvance();
    const std::string& end = comment.EndText;
    while (!AtEnd()) {
        AppendAndAdvance();
        const std::string& t = token_.Text;
        // The closing text never overlaps the opening one: "/*/" is still open.
        if (t.size() >= comment.BeginText.size() + end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0)
            break;
    }
    token_.Kinds = TokenKind(tkComment);
}

// ---------------------------------------------------------------------------
// Dialects

namespace {

void SetQuotes(TTokenizer& t, std::initializer_list<TIdentifierQuote> quotes) {
    t.IdentifierQuotes.assign(quotes);
}

TIdentifierQuote Quote(char open, char close, bool identifier, bool string) {
    TIdentifierQuote q;
    q.OpenChar = open;
    q.CloseChar = close;
    q.Doubling = true;
    q.MarksIdentifier = identifier;
    q.MarksString = string;
    return q;
}

void SetComments(TTokenizer& t, std::initializer_list<TCommentString> comments) {
    t.CommentStrings.assign(comments);
}

void SetOperators(TTokenizer& t, std::initializer_list<const char*> operators) {
    t.Operators.clear();
    for (const char* op : operators) t.Operators.push_back(TOperator{op});
}

const TCommentString kBlockComment{"/*", "*/"};
const TCommentString kLineComment{"--", "\r\n"};

}  // namespace

void TSQLTokenizer::InitDialect() {
    TTokenizer::InitDialect();
    SetQuotes(*this, {Quote('"', '"', true, false), Quote('\'', '\'', false, true)});
    SetComments(*this, {kBlockComment, kLineComment});
    SetOperators(*this, {"<>", "==", "<=", ">=", "!=", "!<", "!>"});
    SetKeywords("");
}

void TMSSQLTokenizer::InitDialect() {
    TTokenizer::InitDialect();
    SetQuotes(*this, {Quote('[', ']', true, false), Quote('\'', '\'', false, true), Quote('"', '"', false, true)});
    SetComments(*this, {kBlockComment, kLineComment});
    SetOperators(*this, {"<>", "==", "<=", ">=", "!=", "!<", "!>", "||"});
    SetKeywords(kMSSQLKeywords);
}

void TMySQLTokenizer::InitDialect() {
    TTokenizer::InitDialect();
    SetQuotes(*this, {Quote('`', '`', true, false), Quote('\'', '\'', false, true), Quote('"', '"', false, true)});
    SetComments(*this, {kBlockComment, kLineComment, TCommentString{"#", "\r\n"}});
    SetOperators(*this, {"<>", "==", "<=", ">=", "!=", "!<", "!>", "||", "&&", ">>", "<<", "\\\\", "<=>"});
    SetKeywords(kMySQLKeywords);
}

void TPgSQLTokenizer::InitDialect() {
    TTokenizer::InitDialect();
    SetQuotes(*this, {Quote('"', '"', true, true), Quote('\'', '\'', false, true)});
    SetComments(*this, {kBlockComment, kLineComment});
    SetOperators(*this, {"<>", "==", "<=", ">=", "!=", "!<", "!>", "||", "&&", ">>", "\\\\", "<=>", "||/",
                         "|/", "!!", "@-@", "<->", "<<|", "<<", "|>>", "&<|", "|&>", "&<", "&>", "<^", ">^",
                         "?-|", "?-", "?||", "?|", "~="});
    SetKeywords(kPgSQLKeywords);
}

void TIBTokenizer::InitDialect() {
    TTokenizer::InitDialect();
    SetQuotes(*this, {Quote('"', '"', true, true), Quote('\'', '\'', false, true)});
    SetComments(*this, {kBlockComment, kLineComment});
    SetOperators(*this, {"<>", "==", "<=", ">=", "!=", "!<", "!>", "||"});
    SetKeywords(kIBKeywords);
}

void TDB2Tokenizer::InitDialect() {
    TTokenizer::InitDialect();
    SetQuotes(*this, {Quote('"', '"', true, false), Quote('\'', '\'', false, true)});
    SetComments(*this, {TCommentString{"--", "\n"}, kLineComment});
    SetOperators(*this, {"<>", "==", "<=", ">=", "!=", "!<", "!>"});
    SetKeywords(kDB2Keywords);
}

void TOraTokenizer::InitDialect() {
    TTokenizer::InitDialect();
    delimiters_.reset('#');
    delimiters_.reset('$');
    SetQuotes(*this, {Quote('"', '"', true, false), Quote('\'', '\'', false, true)});
    SetComments(*this, {kBlockComment, kLineComment});
    Operators.clear();
    SetOperators(*this, {"~", "<>", "==", "<=", ">=", "!=", "!<", "!>", "||"});
    SetKeywords(kOraKeywords);
}

bool TOraTokenizer::IsIdentifierChar(char ch) const {
    return TTokenizer::IsIdentifierChar(ch) || ch == '#' || ch == '$';
}
