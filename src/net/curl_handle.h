#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

typedef void CURL;

namespace valmorka {

// How every connection of the program checks its peer: the system's CAs plus the deployment's extra CA
// file (PEM), host name and chain always verified.
struct TlsOptions {
    std::string extraCaFile;
};

// Limits of one transfer in milliseconds; 0 leaves a limit out. `connectMs` covers the name lookup and
// every handshake; `sendMs` and `receiveMs` bound a stall while the request goes out and while the
// answer is awaited or arrives; `totalMs` bounds the whole transfer (0: the sum of the other three).
struct Timeouts {
    long connectMs = 0;
    long sendMs = 0;
    long receiveMs = 0;
    long totalMs = 0;

    long total() const { return totalMs > 0 ? totalMs : connectMs + sendMs + receiveMs; }
};

// Ends the transfers that use it from another thread: the flag for libcurl's progress calls, and the
// connections themselves shut down so that any wait on them ends at once.
class TransferStop {
public:
    void request();
    bool requested() const { return m_requested.load(); }

    // Used by the handle: a socket opened for a transfer, and closed again.
    bool opened(int socket);
    void closed(int socket);

private:
    std::atomic<bool> m_requested{false};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
};

// One libcurl easy handle for one transfer, set up the way every transfer of the program is: libcurl
// initialised once, no signals (transfers may run off the user-interface thread), peers verified
// against the system store plus the extra CA file.
class CurlHandle {
public:
    explicit CurlHandle(const TlsOptions& tls);
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return m_curl; }
    // For a transfer that runs in one curl_easy_perform: the connect and total limits as they are, the
    // send and receive limits as the longest stall allowed (whole seconds, libcurl's granularity).
    void applyTimeouts(const Timeouts& timeouts);
    // The transfer ends soon after `stop` is requested, also while libcurl waits for a reply without
    // calling back (the SMTP answer to the message's end).
    void stopWith(TransferStop* stop);
    // libcurl's own detail of the last failure ("Failed to connect to ..."), or its code's text.
    std::string detail(int code) const;

private:
    CURL* m_curl;
    std::unique_ptr<std::string> m_extraCa;
    char m_error[256] = {};
};

// What introduces the technical detail of a failure, on a line of its own after the Czech sentence.
inline constexpr const char* kTechnicalDetails = "Technické podrobnosti: ";

// "Nelze se připojit k serveru smtp.example.cz:25." and, on the next line, "Technické podrobnosti:
// Failed to connect ...": a Czech sentence for the failures a shopkeeper meets, with libcurl's detail
// for whoever looks closer.
std::string describeTransferError(int code, const std::string& host, long port, const std::string& detail);

// A host name or address that can stand in a URL as it is (IPv6 addresses in brackets); nothing that
// could add a path, a user or another scheme.
bool isPlainHostName(const std::string& host);

// The host part of a URL, or the whole text when it does not parse as one.
std::string urlHost(const std::string& url);

} // namespace valmorka
