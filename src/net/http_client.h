#pragma once

#include "net/curl_handle.h"
#include "store/errors.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valmorka {

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url; // http or https only
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // sent with Post
    Timeouts timeouts{10000, 10000, 30000, 0};
    size_t maxResponseBytes = 1024 * 1024;
    int maxRedirects = 0; // followed only to http and https
};

struct HttpResponse {
    long status = 0;
    std::string contentType;
    std::string body;
    std::string url; // where the answer came from, after redirects
    // The header lines of the last answer, names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;

    std::string header(std::string_view name) const; // empty when missing
};

// A transfer that brought no complete answer: no connection, a certificate that does not check, a time-
// out, an answer over the size cap. The text is a Czech sentence with libcurl's detail.
class HttpError : public Error {
public:
    enum class Kind { Connect, Timeout, Tls, TooLarge, Other };
    HttpError(Kind kind, const std::string& message);
    const char* typeName() const noexcept override { return "EIdSocketError"; }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// GET and POST over HTTP(S). Any status is an answer; only a transfer that failed raises HttpError.
// Safe to call from any thread; each call is a connection of its own.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse perform(const HttpRequest& request) = 0;
};

// On libcurl: the time-outs are watched phase by phase (connect, send, receive) and the whole transfer
// never takes longer than their sum, so a caller waiting for it knows the worst case in advance.
class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient(TlsOptions tls, std::string userAgent);
    HttpResponse perform(const HttpRequest& request) override;

private:
    TlsOptions m_tls;
    std::string m_userAgent;
};

} // namespace valmorka
