#pragma once

#include <memory>
#include <string>

typedef void CURL;

namespace valmorka {

// One libcurl easy handle for one transfer, set up the way every transfer of the program is: libcurl
// initialised once, no signals (transfers may run off the user-interface thread), peers verified
// against the system store plus the deployment's extra CA file.
class CurlHandle {
public:
    explicit CurlHandle(const std::string& extraCaFile);
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return m_curl; }
    // libcurl's own detail of the last failure ("Failed to connect to ..."), or its code's text.
    std::string detail(int code) const;

private:
    CURL* m_curl;
    std::unique_ptr<std::string> m_extraCa;
    char m_error[256] = {};
};

// "Nelze se připojit k serveru smtp.example.cz:25. (Failed to connect ...)": a Czech sentence for
// the failures a shopkeeper meets, with libcurl's detail for whoever looks closer.
std::string describeTransferError(int code, const std::string& host, long port, const std::string& detail);

// A host name or address that can stand in a URL as it is (IPv6 addresses in brackets); nothing that
// could add a path, a user or another scheme.
bool isPlainHostName(const std::string& host);

} // namespace valmorka
