// Hands SQL texts to node-sql-parser (its TransactSQL grammar) and compares
// the trees it gives for an original text and for the text our dialect wrote
// from it, after a normaliser for what only spelling changes: names in any
// case and quoting, redundant brackets, the parser's own source positions.
//
//   node nsp_trees.js cases.json
// cases.json: [{"condition": bool, "statement": bool, "original": text, "written": text}, ...]
// (a statement is given whole; an expression follows "SELECT ", a condition
// "SELECT 1 WHERE ")
// Prints "UNREAD <text>" for an original the peer cannot read, "REJECTS OURS",
// "DIFF" for a disagreement, and "bad <n>" last.
'use strict';
const fs = require('fs');
const path = require('path');
let Parser;
try {
    ({ Parser } = require(path.join(__dirname, 'node_modules', 'node-sql-parser')));
} catch (e) {
    console.log('NO PEER');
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
        const name = inName || key === 'column' || key === 'table' || key === 'db' || key === 'schema' ||
            (key === 'name' && node.type === 'function');
        out[key] = norm(v, name);
    }
    return out;
}

function tree(text, condition, statement) {
    const sql = statement ? text : (condition ? 'SELECT 1 WHERE ' : 'SELECT ') + text;
    return JSON.stringify(norm(parser.astify(sql, { database: 'transactsql' }), false));
}

let bad = 0;
for (const c of JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))) {
    let want;
    try {
        want = tree(c.original, c.condition, c.statement);
    } catch (e) {
        console.log('UNREAD ' + c.original.replace(/\n/g, ' '));
        continue;
    }
    let got;
    try {
        got = tree(c.written, c.condition, c.statement);
    } catch (e) {
        console.log('REJECTS OURS ' + JSON.stringify(c.written) + ' ' + e.message.split('\n')[0]);
        ++bad;
        continue;
    }
    if (got !== want) {
        console.log('DIFF ' + JSON.stringify(c.original) + ' ' + JSON.stringify(c.written));
        ++bad;
    }
}
console.log('bad ' + bad);
