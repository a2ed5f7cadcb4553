/*
 * Sets up the tables by which DB2 SQL text is cut into symbols. InitStartTable builds an automaton
 * whose states carry the kind they accept, or -1, and a start table that picks the first state
 * from a symbol's first character. Plain words leave the automaton as identifiers, END-EXEC apart,
 * and can get kinds of their own only through the keyword map, filled from the table below.
 * IsReservedWord answers from a separate list that neither the automaton nor the map uses. The
 * setup has to run before any symbol is read.
 */
#include "querybuilder/dialects/db2/DB2Scan.h"

#include "querybuilder/core/vtSyntaxProvider.h"

namespace db2 {

// Each number is the kind the grammar sees for that word, so a changed number has to change
// wherever that kind is used. The kinds have gaps, so an entry's position says nothing fixed about
// its kind: "avg" is entry 0 with kind 11 and "end" entry 132 with kind 143, but "ending" is entry
// 133 with kind 145. The bound must follow the number of entries: one too many does not compile,
// while one too few leaves an empty entry that InitStartTable would still put into the map.
const KeywordEntry Keywords[536] = {
    {"avg", 11}, {"corr", 12}, {"correlation", 13}, {"count", 14}, {"count_big", 15}, {"covar", 16},
    {"covariance", 17}, {"grouping", 18}, {"max", 19}, {"min", 20}, {"xmlagg", 21}, {"regr_avgx", 22},
    {"regr_avgy", 23}, {"regr_count", 24}, {"regr_intercept", 25}, {"regr_icpt", 26}, {"regr_r2", 27},
    {"regr_slope", 28}, {"regr_sxx", 29}, {"regr_sxy", 30}, {"regr_syy", 31}, {"stddev", 32}, {"sum", 33},
    {"var", 34}, {"variance", 35}, {"activate", 36}, {"add", 37}, {"after", 38}, {"alias", 39}, {"all", 40},
    {"allocate", 41}, {"allow", 42}, {"alter", 43}, {"and", 44}, {"any", 45}, {"as", 46}, {"asensitive", 47},
    {"associate", 48}, {"asutime", 49}, {"at", 50}, {"attributes", 51}, {"audit", 52}, {"authorization", 53},
    {"aux", 54}, {"auxiliary", 55}, {"before", 56}, {"begin", 57}, {"between", 58}, {"binary", 59},
    {"bufferpool", 60}, {"by", 61}, {"cache", 62}, {"call", 63}, {"called", 64}, {"capture", 65}, {"cardinality", 66},
    {"cascaded", 67}, {"case", 68}, {"cast", 69}, {"ccsid", 70}, {"char", 71}, {"character", 72}, {"check", 73},
    {"close", 74}, {"cluster", 75}, {"collection", 76}, {"collid", 77}, {"column", 78}, {"comment", 79},
    {"commit", 80}, {"concat", 81}, {"condition", 82}, {"connect", 83}, {"connection", 84}, {"constraint", 85},
    {"contains", 86}, {"continue", 87}, {"create", 88}, {"cross", 89}, {"current", 90}, {"current_date", 91},
    {"current_lc_ctype", 92}, {"current_path", 93}, {"current_schema", 94}, {"current_server", 95},
    {"current_time", 96}, {"current_timestamp", 97}, {"current_timezone", 98}, {"current_user", 99}, {"cursor", 100},
    {"cycle", 101}, {"data", 102}, {"database", 103}, {"datapartitionname", 104}, {"datapartitionnum", 105},
    {"date", 106}, {"day", 107}, {"days", 108}, {"db2general", 109}, {"db2genrl", 110}, {"db2sql", 111},
    {"dbinfo", 112}, {"dbpartitionname", 113}, {"dbpartitionnum", 114}, {"deallocate", 115}, {"declare", 116},
    {"default", 117}, {"defaults", 118}, {"definition", 119}, {"delete", 120}, {"dense_rank", 121},
    {"denserank", 122}, {"describe", 123}, {"descriptor", 124}, {"deterministic", 125}, {"diagnostics", 126},
    {"disable", 127}, {"disallow", 128}, {"disconnect", 129}, {"distinct", 130}, {"do", 131}, {"double", 132},
    {"drop", 133}, {"dssize", 134}, {"dynamic", 135}, {"each", 136}, {"editproc", 137}, {"else", 138},
    {"elseif", 139}, {"enable", 140}, {"encoding", 141}, {"encryption", 142}, {"end", 143}, {"ending", 145},
    {"erase", 146}, {"escape", 147}, {"every", 148}, {"except", 149}, {"exception", 150}, {"excluding", 151},
    {"exclusive", 152}, {"execute", 153}, {"exists", 154}, {"exit", 155}, {"explain", 156}, {"external", 157},
    {"extract", 158}, {"fenced", 159}, {"fetch", 160}, {"fieldproc", 161}, {"file", 162}, {"final", 163},
    {"for", 164}, {"foreign", 165}, {"free", 166}, {"from", 167}, {"full", 168}, {"function", 169}, {"general", 170},
    {"generated", 171}, {"get", 172}, {"global", 173}, {"go", 174}, {"goto", 175}, {"grant", 176}, {"graphic", 177},
    {"group", 178}, {"handler", 179}, {"hash", 180}, {"hashed_value", 181}, {"having", 182}, {"hint", 183},
    {"hold", 184}, {"hour", 185}, {"hours", 186}, {"identity", 187}, {"if", 188}, {"immediate", 189}, {"in", 190},
    {"including", 191}, {"inclusive", 192}, {"increment", 193}, {"index", 194}, {"indicator", 195}, {"inherit", 196},
    {"inner", 197}, {"inout", 198}, {"insensitive", 199}, {"insert", 200}, {"integrity", 201}, {"intersect", 202},
    {"into", 203}, {"is", 204}, {"isobid", 205}, {"isolation", 206}, {"iterate", 207}, {"jar", 208}, {"java", 209},
    {"join", 210}, {"key", 211}, {"label", 212}, {"language", 213}, {"lateral", 214}, {"lc_ctype", 215},
    {"leave", 216}, {"left", 217}, {"like", 218}, {"linktype", 219}, {"local", 220}, {"localdate", 221},
    {"locale", 222}, {"localtime", 223}, {"localtimestamp", 224}, {"locator", 225}, {"locators", 226}, {"lock", 227},
    {"lockmax", 228}, {"locksize", 229}, {"long", 230}, {"loop", 231}, {"maintained", 232}, {"materialized", 233},
    {"maxvalue", 234}, {"microsecond", 235}, {"microseconds", 236}, {"minute", 237}, {"minutes", 238},
    {"minvalue", 239}, {"mode", 240}, {"modifies", 241}, {"month", 242}, {"months", 243}, {"new", 244},
    {"new_table", 245}, {"nextval", 246}, {"no", 247}, {"nocache", 248}, {"nocycle", 249}, {"nodename", 250},
    {"nodenumber", 251}, {"nomaxvalue", 252}, {"nominvalue", 253}, {"none", 254}, {"noorder", 255},
    {"normalized", 256}, {"not", 257}, {"null", 258}, {"nulls", 259}, {"numparts", 260}, {"obid", 261}, {"of", 262},
    {"old", 263}, {"old_table", 264}, {"on", 265}, {"open", 266}, {"optimization", 267}, {"optimize", 268},
    {"option", 269}, {"or", 270}, {"order", 271}, {"out", 272}, {"outer", 273}, {"over", 274}, {"overriding", 275},
    {"package", 276}, {"padded", 277}, {"pagesize", 278}, {"parameter", 279}, {"part", 280}, {"partition", 281},
    {"partitioned", 282}, {"partitioning", 283}, {"partitions", 284}, {"password", 285}, {"path", 286},
    {"piecesize", 287}, {"plan", 288}, {"position", 289}, {"precision", 290}, {"prepare", 291}, {"prevval", 292},
    {"primary", 293}, {"priqty", 294}, {"privileges", 295}, {"procedure", 296}, {"program", 297}, {"psid", 298},
    {"query", 299}, {"queryno", 300}, {"range", 301}, {"rank", 302}, {"read", 303}, {"reads", 304}, {"recovery", 305},
    {"references", 306}, {"referencing", 307}, {"refresh", 308}, {"release", 309}, {"rename", 310}, {"repeat", 311},
    {"reset", 312}, {"resignal", 313}, {"restart", 314}, {"restrict", 315}, {"result", 316},
    {"result_set_locator", 317}, {"return", 318}, {"returns", 319}, {"revoke", 320}, {"right", 321},
    {"rollback", 322}, {"routine", 323}, {"row", 324}, {"row_number", 325}, {"rownumber", 326}, {"rows", 327},
    {"rowset", 328}, {"rrn", 329}, {"run", 330}, {"savepoint", 331}, {"schema", 332}, {"scratchpad", 333},
    {"scroll", 334}, {"search", 335}, {"second", 336}, {"seconds", 337}, {"secqty", 338}, {"security", 339},
    {"select", 340}, {"sensitive", 341}, {"sequence", 342}, {"session", 343}, {"session_user", 344}, {"set", 345},
    {"signal", 346}, {"simple", 347}, {"some", 348}, {"source", 349}, {"specific", 350}, {"sql", 351}, {"sqlid", 352},
    {"stacked", 353}, {"standard", 354}, {"start", 355}, {"starting", 356}, {"statement", 357}, {"static", 358},
    {"stay", 359}, {"stogroup", 360}, {"stores", 361}, {"style", 362}, {"substring", 363}, {"summary", 364},
    {"synonym", 365}, {"system", 366}, {"system_user", 367}, {"table", 368}, {"tablespace", 369}, {"then", 370},
    {"time", 371}, {"timestamp", 372}, {"to", 373}, {"transaction", 374}, {"trigger", 375}, {"trim", 376},
    {"type", 377}, {"undo", 378}, {"union", 379}, {"unique", 380}, {"until", 381}, {"update", 382}, {"usage", 383},
    {"user", 384}, {"using", 385}, {"validproc", 386}, {"value", 387}, {"values", 388}, {"variable", 389},
    {"variant", 390}, {"vcat", 391}, {"version", 392}, {"view", 393}, {"volatile", 394}, {"volumes", 395},
    {"when", 396}, {"whenever", 397}, {"where", 398}, {"while", 399}, {"with", 400}, {"without", 401}, {"wlm", 402},
    {"write", 403}, {"xmlelement", 404}, {"year", 405}, {"years", 406}, {"abs", 407}, {"are", 408}, {"array", 409},
    {"asymmetric", 410}, {"atomic", 411}, {"bigint", 412}, {"blob", 413}, {"boolean", 414}, {"both", 415},
    {"ceil", 416}, {"ceiling", 417}, {"char_length", 418}, {"character_length", 419}, {"clob", 420},
    {"coalesce", 421}, {"collate", 422}, {"collect", 423}, {"convert", 424}, {"corresponding", 425},
    {"covar_pop", 426}, {"covar_samp", 427}, {"cube", 428}, {"cume_dist", 429},
    {"current_default_transform_group", 430}, {"current_role", 431}, {"current_transform_group_for_type", 432},
    {"dec", 433}, {"decimal", 434}, {"deref", 435}, {"element", 436}, {"exec", 437}, {"exp", 438}, {"false", 439},
    {"filter", 440}, {"float", 441}, {"floor", 442}, {"fusion", 443}, {"int", 444}, {"integer", 445},
    {"intersection", 446}, {"interval", 447}, {"large", 448}, {"leading", 449}, {"ln", 450}, {"lower", 451},
    {"match", 452}, {"member", 453}, {"merge", 454}, {"method", 455}, {"mod", 456}, {"module", 457},
    {"multiset", 458}, {"national", 459}, {"natural", 460}, {"nchar", 461}, {"nclob", 462}, {"normalize", 463},
    {"nullif", 464}, {"numeric", 465}, {"octet_length", 466}, {"only", 467}, {"overlaps", 468}, {"overlay", 469},
    {"percent_rank", 470}, {"percentile_cont", 471}, {"percentile_disc", 472}, {"power", 473}, {"real", 474},
    {"recursive", 475}, {"ref", 476}, {"rollup", 477}, {"scope", 478}, {"similar", 479}, {"smallint", 480},
    {"specifictype", 481}, {"sqlexception", 482}, {"sqlstate", 483}, {"sqlwarning", 484}, {"sqrt", 485},
    {"stddev_pop", 486}, {"stddev_samp", 487}, {"submultiset", 488}, {"symmetric", 489}, {"tablesample", 490},
    {"timezone_hour", 491}, {"timezone_minute", 492}, {"trailing", 493}, {"translate", 494}, {"translation", 495},
    {"treat", 496}, {"true", 497}, {"uescape", 498}, {"unknown", 499}, {"unnest", 500}, {"upper", 501},
    {"var_pop", 502}, {"var_samp", 503}, {"varchar", 504}, {"varying", 505}, {"width_bucket", 506}, {"window", 507},
    {"within", 508}, {"rr", 510}, {"rs", 511}, {"cs", 512}, {"ur", 513}, {"use", 514}, {"keep", 515}, {"share", 516},
    {"locks", 517}, {"asc", 520}, {"desc", 521}, {"first", 522}, {"last", 523}, {"federated", 527}, {"sqlcode", 528},
    {"bernoulli", 529}, {"repeatable", 530}, {"~", 536}, {"bit", 539}, {"zone", 540}, {"client_acctng", 541},
    {"client_applname", 542}, {"client_userid", 543}, {"client_wrkstnname", 544}, {"transform", 545}, {"degree", 546},
    {"snapshot", 547}, {"asynchrony", 548}, {"implicit", 549}, {"xmlparse", 550}, {"timeout", 551}, {"types", 552},
    {"age", 553}, {"server", 554}, {"timezone", 555}, {"client", 556}, {"acctng", 557}, {"applname", 558},
    {"userid", 559}, {"wrkstnname", 560},
};

// The words DB2's SQL Reference lists as reserved (DB2 for Linux, UNIX and
// Windows 8 to 11).
bool IsReservedWord(const std::string& text) {
    // This list and the keyword table are independent, and neither contains the other: "avg" and
    // "varchar" are keywords but not listed here, while "clone", "public" and "role" are listed
    // here but have no keyword kind. Adding a word here therefore changes the answer of this
    // function and nothing in how text is scanned. The set is static, so it is built once, on the
    // first call, and then shared by later calls.
    static const TvtReservedWords words = {
        "activate", "add", "after", "alias", "all", "allocate", "allow", "alter", "and", "any", "as", "asensitive",
        "associate", "asutime", "at", "attributes", "audit", "authorization", "aux", "auxiliary", "before", "begin",
        "between", "binary", "bufferpool", "by", "cache", "call", "called", "capture", "cardinality", "cascaded",
        "case", "cast", "ccsid", "char", "character", "check", "clone", "close", "cluster", "collection", "collid",
        "column", "comment", "commit", "concat", "condition", "connect", "connection", "constraint", "contains",
        "continue", "count", "count_big", "create", "cross", "current", "current_date", "current_lc_ctype",
        "current_path", "current_schema", "current_server", "current_time", "current_timestamp", "current_timezone",
        "current_user", "cursor", "cycle", "data", "database", "datapartitionname", "datapartitionnum", "date",
        "day", "days", "db2general", "db2genrl", "db2sql", "dbinfo", "dbpartitionname", "dbpartitionnum",
        "deallocate", "declare", "default", "defaults", "definition", "delete", "dense_rank", "denserank",
        "describe", "descriptor", "deterministic", "diagnostics", "disable", "disallow", "disconnect", "distinct",
        "do", "document", "double", "drop", "dssize", "dynamic", "each", "editproc", "else", "elseif", "enable",
        "encoding", "encryption", "end", "end-exec", "ending", "erase", "escape", "every", "except", "exception",
        "excluding", "exclusive", "execute", "exists", "exit", "explain", "extended", "external", "extract",
        "fenced", "fetch", "fieldproc", "file", "final", "for", "foreign", "free", "from", "full", "function",
        "general", "generated", "get", "global", "go", "goto", "grant", "graphic", "group", "handler", "hash",
        "hashed_value", "having", "hint", "hold", "hour", "hours", "identity", "if", "immediate", "in", "including",
        "inclusive", "increment", "index", "indicator", "indicators", "inf", "infinity", "inherit", "inner",
        "inout", "insensitive", "insert", "integrity", "intersect", "into", "is", "isobid", "isolation", "iterate",
        "jar", "java", "join", "keep", "key", "label", "language", "lateral", "lc_ctype", "leave", "left", "like",
        "linktype", "local", "localdate", "locale", "localtime", "localtimestamp", "locator", "locators", "lock",
        "lockmax", "locksize", "long", "loop", "maintained", "materialized", "maxvalue", "microsecond",
        "microseconds", "minute", "minutes", "minvalue", "mode", "modifies", "month", "months", "nan", "new",
        "new_table", "nextval", "no", "nocache", "nocycle", "nodename", "nodenumber", "nomaxvalue", "nominvalue",
        "none", "noorder", "normalized", "not", "null", "nulls", "numparts", "obid", "of", "old", "old_table", "on",
        "open", "optimization", "optimize", "option", "or", "order", "out", "outer", "over", "overriding",
        "package", "padded", "pagesize", "parameter", "part", "partition", "partitioned", "partitioning",
        "partitions", "password", "path", "piecesize", "plan", "position", "precision", "prepare", "prevval",
        "primary", "priqty", "privileges", "procedure", "program", "psid", "public", "query", "queryno", "range",
        "rank", "read", "reads", "recovery", "references", "referencing", "refresh", "release", "rename", "repeat",
        "reset", "resignal", "restart", "restrict", "result", "result_set_locator", "return", "returns", "revoke",
        "right", "role", "rollback", "round_ceiling", "round_down", "round_floor", "round_half_down",
        "round_half_even", "round_half_up", "round_up", "routine", "row", "row_number", "rownumber", "rows",
        "rowset", "rrn", "run", "savepoint", "schema", "scratchpad", "scroll", "search", "second", "seconds",
        "secqty", "security", "select", "sensitive", "sequence", "session", "session_user", "set", "signal",
        "simple", "snan", "some", "source", "specific", "sql", "sqlid", "stacked", "standard", "start", "starting",
        "statement", "static", "statment", "stay", "stogroup", "stores", "style", "substring", "summary", "synonym",
        "sysfun", "sysibm", "sysproc", "system", "system_user", "table", "tablespace", "then", "time", "timestamp",
        "to", "transaction", "trigger", "trim", "truncate", "type", "undo", "union", "unique", "until", "update",
        "usage", "user", "using", "validproc", "value", "values", "variable", "variant", "vcat", "version", "view",
        "volatile", "volumes", "when", "whenever", "where", "while", "with", "without", "wlm", "write",
        "xmlelement", "xmlexists", "xmlnamespaces", "year", "years"
    };
    return words.Contains(text);
}

}  // namespace db2

using namespace db2;

namespace {

// Identifier characters: letters, digits, '_', '@', '#', '$', code 0 and
// every code from '~' (126) up.
void AddNameChars(TvtScanAutomaton& a, int from, int to) {
    // Passing the same state twice makes a loop, so a name may have any length; passing two states
    // lets a special first letter lead on into an ordinary name. Only lower-case letters are
    // named, as in the keyword table and in the starts for 'n', 'x' and 'e', so matching
    // upper-case input relies on case folding done outside this function.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_@#$", to);
    // Since code 0 continues a name, it cannot serve as an end mark for these tables: a zero
    // inside the text joins the characters on both sides of it into one identifier.
    a.AddRange(from, 0, 0, to);
    // Because '~' is a name character, a lone '~' is accepted as a one-character identifier, and
    // that is why the keyword table has an entry for it, with kind 536. Next to other name
    // characters it is part of the name: "a~b" is one identifier, not three symbols.
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

}  // namespace

// States are made first and entered into the start table afterwards, because the table holds the
// numbers that AddState and the form builders return. The setup adds to the automaton and does not
// clear it, so it is meant to run once for a scanner.
void DB2Scanner::InitStartTable() {
    // Codes 1 to 32 cover the space, tab and line ends. Code 0 is left out on purpose of the
    // ranges: AddNameChars counts it as part of a name.
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = dbIdentifier;
    NoSymbolKind = dbNoSymbol;
    // Both tables are called Keywords, and inside a member function the plain name finds the class
    // member, so the array in the loop has to be written db2::Keywords. The reserved size equals
    // the array bound and spares the map from growing while it is filled; the two figures should
    // move together.
    TvtBaseScanner::Keywords.reserve(536);
    // An emplace leaves an existing entry alone, so if a word were listed twice, the first kind
    // would stand and the later one would be dropped without notice.
    for (const KeywordEntry& k : db2::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    // This state comes first because the prefix forms for 'n' and 'x' and the END-EXEC form need
    // it as the place to go on to when the text turns out to be an ordinary name.
    const int ident = a.AddState(dbIdentifier);
    AddNameChars(a, ident, ident);
    // The kinds are matched to the number forms by position, so swapping two of them still
    // compiles but gives symbols the wrong kind. The result holds three starts, for 1 to 9, for 0
    // and for '.'. The dot belongs here and not among the single characters at the end, because it
    // can run on into a longer symbol such as dbDotStar.
    const TvtNumberStarts number = AddNumberForms(a, {dbInteger, dbReal, dbHexNumber, dbDot, dbDotStar});
    // The two spellings of "not equal" keep separate kinds, dbNe and dbBangEq, so the grammar has
    // to accept both. '=' is absent here since it begins no longer symbol; it is entered with the
    // single characters below.
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {dbLt, dbGt, dbNe, dbLe, dbGe, dbBangEq, dbBangGt, dbBangLt});
    // "||" is one symbol; a lone '|' accepts nothing.
    const int bar = a.AddState(-1);
    // The accepting state has no way on, so "|||" gives one dbConcat and then a lone '|'. As '|'
    // is not a name character either, "a||b" splits into three symbols without blanks.
    a.AddChars(bar, "|", a.AddState(dbConcat));
    // n'...' is a national string, x'...' a hexadecimal one, read where the
    // grammar reads strings of another kind; n or x and a name character an
    // identifier.
    const int national = AddDelimitedForm(a, '\'', dbNationalString);
    // Both prefixes share one string state, so n'ab' and x'1F' come out with the same kind, and
    // code that must tell them apart has to look at the text. Words starting with these letters
    // pass through here too: "null" takes 'n', then goes on in the identifier state at 'u', and is
    // accepted as dbIdentifier like other words, which lets the keyword map give it kind 258.
    const int n = AddStringPrefixForm(a, ident, dbIdentifier, national, AddNameChars);
    const int x = AddStringPrefixForm(a, ident, dbIdentifier, national, AddNameChars);

    // A character without an entry of its own begins an identifier. That is meant for letters,
    // '_', '@', '#', '$', code 0 and the codes from 126 up, so every other character needs an
    // explicit entry below. Digits get one too: "a1" is a single name, but "1a" begins as a
    // number.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // These seven characters begin no symbol, and without state 0 they would fall to the default
    // and start an identifier. The std::string matters: a loop over the bare literal would also
    // visit its closing zero and take code 0 away from the names.
    for (char c : std::string("&[\\]^`}")) StartTable.SetState(c, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('\'', AddDelimitedForm(a, '\'', dbString));
    // Quoted names have a kind other than IdentifierKind, which keeps a quoted "order" apart from
    // the keyword ORDER and lets it stand as a name.
    StartTable.SetState('"', AddDelimitedNameForm(a, '"', dbQuotedIdentifier));
    StartTable.SetState('{', AddDateTimeEscapeForm(a, dbDateTimeEscape));
    StartTable.SetState('n', n);
    StartTable.SetState('x', x);
    // END-EXEC cannot come from the keyword map, because '-' is not a name character and would end
    // the word after "end". It therefore needs states of its own, while other words in 'e', such
    // as "else", still go on to the identifier state.
    StartTable.SetState('e', AddEndExecForm(a, ident, dbIdentifier, dbEND_EXEC, AddNameChars));
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    StartTable.SetState('!', comparison.Bang);
    StartTable.SetState('|', bar);
    // Each of these gets a fresh state with no way on, so the symbol is always one character long:
    // in these tables "--" is two dbMinus. A character that should also begin a longer symbol has
    // to move out of this list and get a form of its own, as '<' and '|' have.
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', dbSemicolon}, {',', dbComma}, {'(', dbLParen}, {')', dbRParen}, {'=', dbEq},
                   {'*', dbStar},      {'+', dbPlus},  {'-', dbMinus},  {'/', dbSlash}, {'%', dbPercent},
                   {'?', dbQuestion},  {':', dbColon}};
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}
