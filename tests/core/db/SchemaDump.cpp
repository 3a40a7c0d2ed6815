#include "SchemaDump.h"

#include "core/db/Migrations.h"

#include <algorithm>
#include <sstream>

namespace didid::test {

namespace {

// NULL and a missing column both give an empty string, so callers that must tell NULL apart check
// the value themselves.
std::string text(const Row& row, const char* column) {
    const DbValue* v = row.find(column);
    if (!v || isNull(*v)) return "";
    if (auto* s = std::get_if<std::string>(v)) return *s;
    if (auto* i = std::get_if<int64_t>(v)) return std::to_string(*i);
    return "?";
}

int64_t number(const Row& row, const char* column) {
    const DbValue* v = row.find(column);
    return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

// A space is written only when another character follows, which drops white space at both ends.
std::string collapsed(const std::string& sql) {
    std::string out;
    bool space = false;
    for (char c : sql) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The underscore matters: it matches run_event_fts_data but not run_event_fts itself, which has to
// be printed.
bool internal(const std::string& name) {
    if (name.starts_with("sqlite_")) return true;
    for (const auto& fts : fullTextTables())
        if (name.starts_with(fts + "_")) return true;
    return false;
}

std::string indexColumns(Connection& db, const std::string& index) {
    std::string cols;
    for (const auto& c : db.rows("SELECT name FROM pragma_index_info(?) ORDER BY seqno", dbArgs(index))) {
        if (!cols.empty()) cols += ", ";
        cols += text(c, "name");
    }
    return cols;
}

} // namespace

std::string schemaDump(Connection& db) {
    std::ostringstream out;
    auto objects = db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (const auto& o : objects) {
        std::string type = text(o, "type"), name = text(o, "name"), sql = text(o, "sql");
        if (type != "table" || internal(name)) continue;
        if (sql.starts_with("CREATE VIRTUAL TABLE")) {
            out << "fulltext " << name << ": " << collapsed(sql) << "\n";
            continue;
        }
        // SQLite keeps the statement as it was typed, so the keyword is looked for in upper case.
        std::string upper = sql;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        out << "table " << name << (upper.find("AUTOINCREMENT") != std::string::npos ? " autoincrement" : "")
            << "\n";
        for (const auto& c : db.rows("SELECT * FROM pragma_table_info(?) ORDER BY cid", dbArgs(name))) {
            out << "  " << text(c, "name") << " " << text(c, "type");
            if (number(c, "notnull")) out << " not null";
            if (auto d = c.find("dflt_value"); d && !isNull(*d)) out << " default " << text(c, "dflt_value");
            // pk is the column's place in the key, counted from 1, and 0 outside it.
            if (number(c, "pk")) out << " key " << number(c, "pk");
            out << "\n";
        }
        for (const auto& f :
             db.rows("SELECT * FROM pragma_foreign_key_list(?) ORDER BY \"from\"", dbArgs(name)))
            out << "  reference " << text(f, "from") << " -> " << text(f, "table") << "(" << text(f, "to")
                << ") on delete " << text(f, "on_delete") << "\n";
        for (const auto& i : db.rows("SELECT * FROM pragma_index_list(?) ORDER BY name", dbArgs(name))) {
            std::string origin = text(i, "origin");
            // The key positions printed with the columns already say this.
            if (origin == "pk") continue;
            std::string cols = indexColumns(db, text(i, "name"));
            // SQLite names the index behind a UNIQUE constraint itself, so only its columns are
            // printed.
            if (origin == "u")
                out << "  unique (" << cols << ")\n";
            else
                out << "  index " << text(i, "name") << (number(i, "unique") ? " unique" : "") << " (" << cols
                    << ")\n";
        }
    }
    for (const auto& o : objects)
        if (text(o, "type") == "trigger")
            out << "trigger " << text(o, "name") << " on " << text(o, "tbl_name") << ": "
                << collapsed(text(o, "sql")) << "\n";
    return out.str();
}

} // namespace didid::test
