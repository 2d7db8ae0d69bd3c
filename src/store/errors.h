#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace valmorka {

// Errors raised by the core. Each carries the type name that the error log writes, so a log reads the
// same whichever layer raised the error.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* typeName() const noexcept = 0;
};

// A text that does not convert (a number, a colour).
class ConversionError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EConvertError"; }
};

// A value outside the range its target can hold.
class RangeError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "ERangeError"; }
};

// A file or directory operation the system refused.
class InOutError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EInOutError"; }
};

// A record-file or list-file write that could not be done: "Unable to write to <path>". `error` is
// the system's errno when it is known, 0 otherwise.
class WriteError : public Error {
public:
    explicit WriteError(const std::string& path, int error = 0);
    const char* typeName() const noexcept override { return "EIniFileException"; }
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

private:
    std::string m_path;
    int m_error = 0;
};

// Why a write failed, in Czech, for the shopkeeper: "na disku není dost místa" and the like; empty
// when the system gave no reason.
std::string writeFailureReason(int error);

// An error as the shopkeeper reads it: a failed write names the file and the reason in Czech, any
// other error gives its message.
std::string czechDescription(const std::exception& e);

// An index into a list that has no such entry.
class ListIndexError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EStringListError"; }
};

// A whole number that would pass its 32-bit limit.
class OverflowError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EIntOverflow"; }
};

// The type name the error log writes for any exception.
std::string errorTypeName(const std::exception& e);

} // namespace valmorka
