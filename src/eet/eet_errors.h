#pragma once

#include "store/errors.h"

namespace valmorka {

// A certificate, key or signature that cannot be used: loading, activating, signing, verifying.
class EEETSignerException : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EEETSignerException"; }
};

// XML that cannot be read or does not hold what the EET messages need.
class EEETXMLException : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EEETXMLException"; }
};

} // namespace valmorka
