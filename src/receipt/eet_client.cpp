#include "receipt/eet_client.h"

#include "ports/clock.h"

namespace valmorka {

ServiceEetClient::ServiceEetClient(HttpClient& http, Clock& clock, const EetInterface& eet)
    : m_eet(
          http, [&clock] { return clock.now(); }, eet) {}

void ServiceEetClient::setCertificateFiles(const std::string& rootCertFile,
                                           const std::string& trustedCertFile) {
    m_eet.RootCertFile = rootCertFile;
    m_eet.TrustedCertFile = trustedCertFile;
}

bool ServiceEetClient::initTaxpayer() {
    m_initialized = false;
    m_initialized = m_eet.InitPoplatnik();
    return m_initialized;
}

std::optional<LocalDateTime> ServiceEetClient::certValidFrom() const {
    if (!m_initialized) return std::nullopt;
    return m_eet.UserCertValidFrom();
}

std::optional<LocalDateTime> ServiceEetClient::certValidTo() const {
    if (!m_initialized) return std::nullopt;
    return m_eet.UserCertValidTo();
}

} // namespace valmorka
