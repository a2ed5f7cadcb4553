#pragma once
// Base of every error class of the program: an exception that carries the
// message text the user sees, and details the user may ask for. Subsystems
// derive their own named classes.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }
    // What a reader may open below the message (the statement that failed,
    // say); never part of the message itself.
    const std::string& Details() const noexcept { return details_; }
    void SetDetails(std::string details) { details_ = std::move(details); }

private:
    std::string message_;
    std::string details_;
};

// A text that is not a number, date or time of the expected form, or a format
// pattern that cannot be applied to its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file-system operation failed; the message holds the path and the system's
// error text.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};
