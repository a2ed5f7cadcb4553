#pragma once
// The error classes of the data layer: what the driver said (its message,
// SQLSTATE and native error code) or what the layer refused (field not found,
// unknown parameter, a statement a scripted connection does not know); and
// the connection that broke and could not be made again.

#include "platform/sys/Exception.h"

#include <string>

class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(std::string message, std::string sqlState = {}, int nativeError = 0)
        : Exception(std::move(message)), sqlState_(std::move(sqlState)), nativeError_(nativeError) {}

    // Five characters ("42S02"); empty for errors raised by the layer itself.
    const std::string& SqlState() const { return sqlState_; }
    int NativeError() const { return nativeError_; }
    // The connection is gone: SQLSTATE class 08, or a failure after which the
    // driver found its link to the server dead (FreeTDS reports a socket the
    // server closed as "Unknown error", HY000).
    bool IsConnectionLost() const {
        return linkDead_ || (sqlState_.size() >= 2 && sqlState_.compare(0, 2, "08") == 0);
    }
    void SetLinkDead() { linkDead_ = true; }

private:
    std::string sqlState_;
    int nativeError_;
    bool linkDead_ = false;
};

// A value of a result the data layer itself cannot take as it came (a text
// no UTF-8 can hold, a date out of range...): the program's own refusal,
// naming the row and the column, not an error of the server.
class EValueRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The connection to a server broke and reconnecting did not bring it back:
// "The connection to <place> was lost[ while <activity>]." and, on the next
// line, what the driver said last.
class EConnectionLost : public EDatabaseError {
public:
    EConnectionLost(std::string place, std::string driverText, std::string sqlState = {}, int nativeError = 0);
    // What was being done ("reading the columns of dbo.orders").
    void SetActivity(std::string activity);

private:
    void Compose();

    std::string place_;
    std::string driverText_;
    std::string activity_;
};

// Says in the error's message what was being done: "Error while <activity>:"
// and, on the next line, the message it had; a lost connection says it in
// its own words.
void NameActivity(Exception& error, const std::string& activity);

// A query whose statement gives no result set: the statement goes into the
// details.
[[noreturn]] void ThrowReturnsNoRows(const std::string& sql);
