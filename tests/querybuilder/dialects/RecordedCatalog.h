#pragma once
// Conversations a dialect's catalog tests write for the scripted connection
// (platform/db/ScriptedConnection.h), which refuses any text it was not
// given: every probe and query the dialect sends is checked byte for byte.

#include <string>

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
