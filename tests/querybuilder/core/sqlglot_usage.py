# The tables and columns python3-sqlglot finds in each query of a JSON list:
# one line per query, "tables | table.column ...", lower case. Columns are
# resolved through the aliases of their scope, unqualified ones through the
# scope's tables and the sample database's schema; columns of derived tables
# and common table expressions, and stars, are not counted.
import json
import sys

import sqlglot
from sqlglot import exp
from sqlglot.optimizer.scope import traverse_scope

SCHEMA = {
    "customers": {"id", "name", "city", "active", "created", "credit"},
    "orders": {"id", "customer_id", "ordered", "total", "note"},
    "order_lines": {"order_id", "line_no", "product", "qty", "price"},
}

for query in json.load(open(sys.argv[1])):
    tree = sqlglot.parse_one(query)
    tables, columns = set(), set()
    for table in tree.find_all(exp.Table):
        tables.add(table.name.lower())
    for scope in traverse_scope(tree):
        chain = []
        s = scope
        while s is not None:
            chain.append(s)
            s = s.parent
        for column in scope.columns:
            name = column.name.lower()
            for s in chain:
                found = None
                for alias, source in s.sources.items():
                    if not isinstance(source, exp.Table):
                        continue
                    if column.table:
                        if alias.lower() == column.table.lower():
                            found = source.name.lower()
                    elif name in SCHEMA.get(source.name.lower(), ()):
                        found = source.name.lower()
                if found:
                    columns.add(found + "." + name)
                    break
    print(" ".join(sorted(tables)) + " |" + "".join(" " + c for c in sorted(columns)))
