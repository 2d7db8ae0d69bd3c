#pragma once

#include "net/curl_handle.h"
#include "store/errors.h"

#include <string>
#include <string_view>

namespace valmorka {

class HttpClient;

// The service answered with an HTTP error status or a SOAP fault.
class EetServiceError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "ESOAPHTTPException"; }
};

// POSTs a SOAP 1.1 message to an https:// endpoint (content type text/xml; charset="utf-8", the
// SOAP action in double quotes, no redirects, an answer of at most 1 MB) and returns the body of a
// 2xx answer. HttpError when the transfer fails (host and chain are always checked); EetServiceError
// for any other status, with the fault's text when a 500 carries one.
std::string postSoap(HttpClient& http, const std::string& url, std::string_view action,
                     const std::string& xml, const Timeouts& timeouts);

} // namespace valmorka
