#pragma once
// Conversations a dialect's catalog tests write for the scripted connection
// (platform/db/ScriptedConnection.h), which refuses any text it was not
// given: every probe and query the dialect sends is checked byte for byte;
// and the fields a catalog object got, one line each.

#include <string>
#include <vector>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"

// The probe TvtBaseSQLContext::CanSelectFrom sends for an object.
inline std::string SelectProbe(const std::string& object) {
    return "select 1 as dummy_value from " + object + " where 0<>0";
}

// A conversation written in the test, in the scripted connection's format.
struct TvtConversation {
    std::string Text;
    TvtConversation& Query(const std::string& sql, const std::string& columnsAndRows) {
        Text += "@@ query\n" + sql + "\n" + columnsAndRows;
        return *this;
    }
    TvtConversation& Fails(const std::string& sql) {
        Text += "@@ query\n" + sql + "\n@@ error 42S02 208 Invalid object name.\n";
        return *this;
    }
    // The object's probe, answered (or refused).
    TvtConversation& Selectable(const std::string& object, bool yes = true) {
        return yes ? Query(SelectProbe(object), "@@ columns\ndummy_value\tint\n@@ rows\n") : Fails(SelectProbe(object));
    }
};

// "name type size precision [pk] [null] [ro] description" per field.
inline std::vector<std::string> FieldLines(const TvtMetadataObject& o) {
    std::vector<std::string> out;
    TvtMetadataFieldsList& fields = const_cast<TvtMetadataObject&>(o).GetFields();
    for (int i = 0; i < fields.GetCount(); ++i) {
        const TvtMetadataField& f = *fields.GetField(i);
        std::string line = f.GetName().GetUnquotedText() + " " + f.FieldTypeName + " " + std::to_string(f.Size) +
                           " " + std::to_string(f.Precision);
        if (f.PrimaryKey) line += " pk";
        if (f.Nullable) line += " null";
        if (f.ReadOnly) line += " ro";
        if (!f.LongDescription.empty()) line += " '" + f.LongDescription + "'";
        out.push_back(line);
    }
    return out;
}
