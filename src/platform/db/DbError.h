#pragma once
// The one error class of the data layer: what the driver said (its message,
// SQLSTATE and native error code) or what the layer refused (field not found,
// unknown parameter, a statement a scripted connection does not know).

#include "platform/sys/Exception.h"

#include <string>

class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(std::string message, std::string sqlState = {}, int nativeError = 0)
        : Exception(std::move(message)), sqlState_(std::move(sqlState)), nativeError_(nativeError) {}

    // Five characters ("42S02"); empty for errors raised by the layer itself.
    const std::string& SqlState() const { return sqlState_; }
    int NativeError() const { return nativeError_; }
    // SQLSTATE class 08: the connection is gone (or could not be made).
    bool IsConnectionLost() const { return sqlState_.size() >= 2 && sqlState_.compare(0, 2, "08") == 0; }

private:
    std::string sqlState_;
    int nativeError_;
};
