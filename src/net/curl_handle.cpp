/*
 * Prepares libcurl handles that verify their peer against one trust store kept for the whole run,
 * keep to time limits and can be stopped from another thread. The constructor sets up
 * verification; applyTimeouts and stopWith add their options and must be called before the
 * transfer starts. While a transfer runs, libcurl calls back into useTrustStore for the
 * certificates and into the socket functions, which keep TransferStop's list of open connections.
 * After a failure, detail and describeTransferError turn the code into text for the user.
 */
#include "net/curl_handle.h"

#include "store/text.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>

namespace valmorka {

namespace {

// If the initialisation throws, call_once leaves the flag unset, so the next handle tries again.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl init failed");
    });
}

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The system's CAs (OpenSSL's default file and directory, which SSL_CERT_FILE and SSL_CERT_DIR may
// name) plus the extra file, read once for the run: reading the system bundle for every connection
// costs more than the rest of a request to a nearby server. Null when the extra file cannot be read.
X509_STORE* trustStore(const std::string& extraCaFile) {
    // Held during loading as well, so threads that connect at the same moment wait for one load.
    // The returned pointer stays good after unlocking, because a filled slot is not replaced or
    // removed.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<X509_STORE, StoreFree>> stores;
    const std::lock_guard<std::mutex> lock(mutex);
    // A failed load leaves this slot null, so the next connection tries again; a CA file put right
    // meanwhile is then picked up without a restart.
    auto& slot = stores[extraCaFile];
    if (!slot) {
        std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
        if (!store || X509_STORE_set_default_paths(store.get()) != 1) return nullptr;
        if (!extraCaFile.empty() && X509_STORE_load_file(store.get(), extraCaFile.c_str()) != 1) {
            ERR_clear_error();
            return nullptr;
        }
        // OpenSSL's error queue belongs to the thread. Entries left over from loading could be
        // taken for an error of the connection that follows.
        ERR_clear_error();
        slot = std::move(store);
    }
    return slot.get();
}

// libcurl calls this while it prepares a TLS connection. The set1 call takes a reference of its
// own, so freeing the context does not free the shared store. Without a store the error code ends
// the transfer before the handshake.
CURLcode useTrustStore(CURL*, void* sslContext, void* file) {
    X509_STORE* store = trustStore(*static_cast<std::string*>(file));
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

} // namespace

CurlHandle::CurlHandle(const TlsOptions& tls) {
    initialiseOnce();
    m_curl = curl_easy_init();
    if (!m_curl) throw std::runtime_error("curl_easy_init failed");
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps the address of m_error and writes into it during transfers, one reason why the
    // handle must not be copied.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl stores only the pointer to this string and passes it to useTrustStore later, so it
    // must live until the handle is cleaned up.
    m_extraCa = std::make_unique<std::string>(tls.extraCaFile);
    // libcurl refuses this option when its TLS library has no such callback; the extra file is
    // then named to it directly.
    if (curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &useTrustStore) == CURLE_OK) {
        // The store comes whole from useTrustStore; libcurl reads no CA file of its own.
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, m_extraCa.get());
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, nullptr);
    } else if (!tls.extraCaFile.empty()) {
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, tls.extraCaFile.c_str());
    }
}

// With connect 10000, send 15000, receive 30000 and no total, the whole transfer gets 55000 ms and
// a stall 30 s. Seconds are rounded up, 1500 ms giving (1500 + 999) / 1000 = 2, because a short
// limit rounded down to 0 would not be the limit asked for.
void CurlHandle::applyTimeouts(const Timeouts& t) {
    if (t.connectMs > 0) curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, t.connectMs);
    if (t.total() > 0) curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, t.total());
    const long stallMs = std::max(t.sendMs, t.receiveMs);
    if (stallMs > 0) {
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, (stallMs + 999) / 1000);
        // SMTP waits for each reply (the one after the message's final dot too) under a limit of its
        // own, two minutes by default, which the low-speed check does not cover.
        curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, (stallMs + 999) / 1000);
    }
}

// The flag is set under the same lock that opened() takes, so a new socket is either in the list
// for this loop or refused. The sockets are shut down, not closed: the descriptors still belong to
// libcurl. Nothing resets the flag, so a stopped object stays stopped.
void TransferStop::request() {
    std::lock_guard lock(m_mutex);
    m_requested = true;
    for (const int socket : m_sockets)
        ::shutdown(socket, SHUT_RDWR);
}

// On false the socket was not recorded, and the caller has to close it.
bool TransferStop::opened(int socket) {
    std::lock_guard lock(m_mutex);
    if (m_requested) return false;
    m_sockets.push_back(socket);
    return true;
}

void TransferStop::closed(int socket) {
    std::lock_guard lock(m_mutex);
    std::erase(m_sockets, socket);
}

namespace {
// A non-zero result makes libcurl abort the transfer. Its code for that has no case in
// describeTransferError, which would give the general sentence.
int stopRequested(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const TransferStop*>(stop)->requested() ? 1 : 0;
}

curl_socket_t openStoppable(void* stop, curlsocktype, curl_sockaddr* address) {
    // SOCK_CLOEXEC keeps the connection from being inherited by programs started meanwhile.
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s == CURL_SOCKET_BAD) return s;
    if (!static_cast<TransferStop*>(stop)->opened(s)) {
        ::close(s);
        return CURL_SOCKET_BAD;
    }
    return s;
}

// Off the list first, then closed. The other way round, request() could shut down a descriptor
// number the system had already given to something else.
int closeStoppable(void* stop, curl_socket_t s) {
    static_cast<TransferStop*>(stop)->closed(s);
    return ::close(s);
}
} // namespace

// `stop` must outlive this handle, not just the transfer: libcurl may keep the connection open
// until cleanup, which then calls closeStoppable.
void CurlHandle::stopWith(TransferStop* stop) {
    if (!stop) return;
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &stopRequested);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, stop);
    // libcurl leaves the progress function uncalled unless this is turned off.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &openStoppable);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, stop);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, &closeStoppable);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETDATA, stop);
}

CurlHandle::~CurlHandle() {
    // Runs before the members are destroyed, so the error buffer and the CA file name still exist
    // if libcurl uses them here.
    curl_easy_cleanup(m_curl);
}

std::string CurlHandle::detail(int code) const {
    if (m_error[0]) return m_error;
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

// Port 25 gives "smtp.example.cz:25", port 0 the host alone. The port is named where reaching or
// talking to the server failed, and left out for name, certificate and login failures.
std::string describeTransferError(int code, const std::string& host, long port, const std::string& detail) {
    const std::string where = port > 0 ? host + ":" + std::to_string(port) : host;
    std::string sentence;
    switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        sentence = "Server " + host + " nebyl nalezen.";
        break;
    case CURLE_COULDNT_CONNECT:
        sentence = "Nelze se připojit k serveru " + where + ".";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        sentence = "Server " + where + " neodpovídá.";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    // Also what useTrustStore returns when the store cannot be built, for instance from an
    // unreadable extra CA file.
    case CURLE_SSL_CACERT_BADFILE:
        sentence = "Certifikát serveru " + host + " nelze ověřit.";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        sentence = "Šifrované spojení se serverem " + host + " se nepodařilo navázat.";
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        sentence = "Server " + where + " ukončil spojení.";
        break;
    case CURLE_LOGIN_DENIED:
        sentence = "Server " + host + " odmítl přihlášení.";
        break;
    case CURLE_READ_ERROR:
        sentence = "Přílohu nelze přečíst.";
        break;
    case CURLE_FILESIZE_EXCEEDED:
        sentence = "Odpověď serveru " + host + " je příliš velká.";
        break;
    case CURLE_HTTP_RETURNED_ERROR:
        sentence = "Server " + host + " vrátil chybu.";
        break;
    default:
        sentence = "Spojení se serverem " + where + " selhalo.";
        break;
    }
    // The Czech sentence for the shop; libcurl's own (English) words apart, for whoever supports it.
    return detail.empty() ? sentence : sentence + "\n" + kTechnicalDetails + peerText(detail);
}

std::string urlHost(const std::string& url) {
    CURLU* u = curl_url();
    std::string host = url;
    char* part = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        // Copied before it is freed: the text belongs to libcurl and must go back through
        // curl_free.
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    return host;
}

bool isPlainHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '[') {
        // The shortest address, "[::]", has four characters.
        if (host.back() != ']' || host.size() < 4) return false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            const char c = host[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        return true;
    }
    // A colon, slash or @ fails here, so "smtp.example.cz:25" is refused, and so is an IPv6
    // address without brackets. The cast matters because isalnum is undefined for negative char
    // values.
    for (const char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    }
    return host.front() != '-' && host.front() != '.';
}

} // namespace valmorka
