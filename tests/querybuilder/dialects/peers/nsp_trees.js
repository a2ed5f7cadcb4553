// Hands SQL statements to node-sql-parser (pinned in package-lock.json)
// under one database option and compares the trees it gives for an original
// text and for the text our dialect wrote from it, after a normaliser for
// what only spelling changes: names in any case and quoting, redundant
// brackets, '!=' for '<>', the case of EXTRACT's field, a ';' after one
// statement, the parser's own source positions.
//
//   node nsp_trees.js --database transactsql cases.json
// cases.json: [{"original": statement, "written": statement}, ...]
// Prints "AT i" before case i, "UNREAD i" for an original the peer cannot
// read, "REJECTS i <why>" when it reads the original but not ours, "DIFF i"
// when the trees differ, and "DONE" last ("NO PEER <why>" alone when
// node-sql-parser is not installed).
'use strict';
const fs = require('fs');
const path = require('path');
const args = process.argv.slice(2);
const database = args[args.indexOf('--database') + 1];
let Parser;
try {
    ({ Parser } = require(path.join(__dirname, 'node_modules', 'node-sql-parser')));
} catch (e) {
    console.log('NO PEER node-sql-parser is not installed (scripts/setup.sh installs it)');
    process.exit(0);
}
const parser = new Parser();

// Names (columns, tables, schemas, function names) compare in lower case.
function norm(node, inName) {
    if (Array.isArray(node)) return node.map((n) => norm(n, inName));
    if (node === null || typeof node !== 'object') return inName && typeof node === 'string' ? node.toLowerCase() : node;
    const out = {};
    for (const key of Object.keys(node).sort()) {
        if (key === 'parentheses' || key === 'loc') continue;
        let v = node[key];
        // Join words and table hints as written: compared in upper case.
        if (key === 'join' && typeof v === 'string') v = v.toUpperCase();
        if (key === 'table_hint' && v) v = JSON.parse(JSON.stringify(v).toUpperCase());
        if (key === 'column' && v && typeof v === 'object' && v.expr && typeof v.expr.value === 'string')
            v = v.expr.value;
        // Two spellings of one comparison.
        if (key === 'operator' && v === '!=') v = '<>';
        // EXTRACT's field (YEAR, Month) in any case.
        if (key === 'field' && node.type === undefined && typeof v === 'string') v = v.toUpperCase();
        const name = inName || key === 'column' || key === 'table' || key === 'db' || key === 'schema' ||
            (key === 'name' && node.type === 'function');
        out[key] = norm(v, name);
    }
    return out;
}

function tree(sql) {
    // A statement with a ';' after it comes as a list of one.
    let ast = parser.astify(sql, { database });
    if (Array.isArray(ast) && ast.length === 1) ast = ast[0];
    return JSON.stringify(norm(ast, false));
}

JSON.parse(fs.readFileSync(args[args.length - 1], 'utf8')).forEach((c, i) => {
    console.log('AT ' + i);
    let want;
    try {
        want = tree(c.original);
    } catch (e) {
        console.log('UNREAD ' + i);
        return;
    }
    let got;
    try {
        got = tree(c.written);
    } catch (e) {
        console.log('REJECTS ' + i + ' ' + e.message.split('\n')[0]);
        return;
    }
    if (got !== want) console.log('DIFF ' + i);
});
console.log('DONE');
