/*
 * Performs one HTTP or HTTPS request on a libcurl easy handle driven through a multi handle, so
 * that its own loop can time the phases. Transfer is the state shared by that loop and the
 * callbacks, which run on the same thread inside curl_multi_perform. onConnected opens the send
 * phase, the loop notices when the body has gone out, and onHeader and onBody collect the answer.
 * Afterwards perform turns a stall, an oversized answer or a libcurl error code into an HttpError,
 * or returns the response whatever its status.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace valmorka {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// What one transfer has seen so far. The send phase runs from the moment a connection stands until the
// body is handed over; the receive phase from then until the answer is complete.
struct Transfer {
    const HttpRequest& request;
    HttpResponse response;
    // Set by onBody before it aborts, since libcurl then reports only a write error, which perform
    // could not tell from another failure.
    bool tooLarge = false;
    bool connected = false;
    bool sent = false;
    curl_off_t uploaded = 0;
    SteadyClock::time_point lastActivity = SteadyClock::now();

    explicit Transfer(const HttpRequest& r) : request(r) {}

    bool hasBody() const { return request.method == HttpRequest::Method::Post && !request.body.empty(); }
    // Bytes that arrive before the body is out do not restart the clock; during the send phase
    // only upload progress does.
    void received() {
        if (sent) lastActivity = SteadyClock::now();
    }
};

// Checks the cap before appending, so the body never grows past it: with a cap of 1048576 and
// 1048000 bytes held, a chunk of 1000 is refused, while one of 576 still fits. Returning less than
// was offered makes libcurl end the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->received();
    if (t->response.body.size() + size * count > t->request.maxResponseBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->response.body.append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->received();
    std::string_view line(data, size * count);
    // Each answer of a redirect chain starts with its status line; only the last one's headers count.
    if (line.starts_with("HTTP/")) t->response.headers.clear();
    // Lines without a colon, such as "HTTP/1.1 200 OK" or the closing blank line, store nothing;
    // "Content-Type: text/html" is kept as "content-type" and "text/html".
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        std::string name(line.substr(0, colon));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        t->response.headers.emplace_back(std::move(name), std::string(value));
    }
    return size * count;
}

// libcurl calls this once a connection stands and before the request goes out, again for each
// request of a redirect chain, so the phase and the upload count start afresh.
int onConnected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->uploaded = 0;
    t->sent = !t->hasBody();
    t->lastActivity = SteadyClock::now();
    return CURL_PREREQFUNC_OK;
}

HttpError::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return HttpError::Kind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
        return HttpError::Kind::Tls;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpError::Kind::TooLarge;
    default:
        return HttpError::Kind::Other;
    }
}

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

// Lowers only the wanted name, because onHeader stored the others in lower case. The length test
// comes first, as std::equal reads as many characters of `name` as `n` has. Of a repeated header
// the first value wins.
std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return v;
    }
    return {};
}

HttpError::HttpError(Kind kind, const std::string& message) : Error(message), m_kind(kind) {}

CurlHttpClient::CurlHttpClient(TlsOptions tls, std::string userAgent)
    : m_tls(std::move(tls)), m_userAgent(std::move(userAgent)) {}

HttpResponse CurlHttpClient::perform(const HttpRequest& request) {
    const std::string host = urlHost(request.url);
    CurlHandle handle(m_tls);
    CURL* c = handle.get();
    Transfer t(request);

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.maxRedirects > 0) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    }
    const Timeouts& limits = request.timeouts;
    if (limits.connectMs > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    if (limits.total() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.total());
    // Lets libcurl refuse an answer whose announced length is already over the cap; onBody counts
    // the bytes of one that announces none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
    if (!m_userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, m_userAgent.c_str());

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value))
            throw std::invalid_argument("HTTP header with a line break");
        // curl_slist_append returns the head of the grown list, so the pointer is released for the
        // call and then taken back; resetting to the same head without that would free the list in
        // use.
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    // No "100 Continue" round trip: the services we talk to answer the whole request at once.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the body must stay unchanged until the
        // transfer ends. The explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);

    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        throw std::runtime_error("curl_multi_init failed");
    // Declared after the handle and the multi, so it is destroyed before them on every way out,
    // exceptions included, and the easy handle leaves the multi before either is cleaned up.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), c};

    // libcurl watches the connect phase and the total; the send and receive stalls are watched here.
    const char* stalled = nullptr;
    long stallLimit = 0;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (!running) break;
        const auto now = SteadyClock::now();
        if (t.connected && !t.sent) {
            curl_off_t up = 0;
            curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
            if (up > t.uploaded) {
                t.uploaded = up;
                t.lastActivity = now;
            }
            if (t.uploaded >= static_cast<curl_off_t>(request.body.size())) t.sent = true;
        }
        // Wakes at least once a second, or sooner when the limit is nearer: with 30000 ms allowed
        // and 29400 idle, the wait is 600 ms. Socket activity ends it early as well.
        long waitMs = 1000;
        if (t.connected) {
            const long limit = t.sent ? limits.receiveMs : limits.sendMs;
            if (limit > 0) {
                const long idle = static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - t.lastActivity).count());
                if (idle >= limit) {
                    stalled = t.sent ? "odpověď nepřišla do " : "požadavek nebyl odeslán do ";
                    stallLimit = limit;
                    break;
                }
                waitMs = std::min(waitMs, limit - idle);
            }
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max(1L, waitMs)), nullptr) !=
            CURLM_OK)
            break;
    }
    if (stalled)
        throw HttpError(HttpError::Kind::Timeout,
                        describeTransferError(CURLE_OPERATION_TIMEDOUT, host, 0,
                                              stalled + std::to_string(stallLimit) + " ms"));

    // Stays in place when the loop broke off without a finished transfer, so a multi error ends as
    // an HttpError of kind Other and not as a success.
    CURLcode code = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) code = msg->data.result;
    }
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw HttpError(HttpError::Kind::TooLarge,
                        describeTransferError(CURLE_FILESIZE_EXCEEDED, host, 0, request.url));
    if (code != CURLE_OK)
        throw HttpError(kindOf(code), describeTransferError(code, host, 0, handle.detail(code)));

    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
    const char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) t.response.contentType = type;
    const char* where = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where) t.response.url = where;
    // A member is not moved implicitly on return; without std::move the whole body would be
    // copied.
    return std::move(t.response);
}

} // namespace valmorka
