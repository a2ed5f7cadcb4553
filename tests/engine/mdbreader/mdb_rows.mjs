// Prints the rows of the tables of an Access file as mdb-reader reads them,
// one JSON object: {"table": {"columns": [...], "rows": [[...], ...]}}.
// Numbers stay JSON numbers (a double's shortest digits); any other value
// that is not text, such as a decimal held as a big integer, is written as
// its text, dates as ISO text and binary values as hexadecimal.
//     node mdb_rows.mjs FILE.mdb [TABLE ...]
import { readFileSync } from "fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const wanted = process.argv.slice(3);
const out = {};
for (const name of wanted.length ? wanted : reader.getTableNames()) {
    const table = reader.getTable(name);
    const columns = table.getColumnNames();
    const rows = table.getData().map((row) => columns.map((column) => row[column]));
    out[name] = { columns, rows };
}
process.stdout.write(
    JSON.stringify(out, function (key, value) {
        const raw = this[key];
        if (typeof raw === "bigint") return raw.toString();
        if (raw instanceof Date) return raw.toISOString();
        if (Buffer.isBuffer(raw)) return raw.toString("hex");
        return value;
    }) + "\n",
);
