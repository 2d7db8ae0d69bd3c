/*
 * Holds the version 3 defaults of EetClient, which wrap and unwrap the request variant, and the
 * parts of ServiceEetClient where initTaxpayer decides whether certificate dates are available.
 */
#include "receipt/eet_client.h"

#include "eet/eet_errors.h"
#include "ports/clock.h"

namespace valmorka {

std::optional<EetRequest> EetClient::lastMessage() const {
    if (auto request = lastRequest()) return EetRequest(std::move(*request));
    return std::nullopt;
}

bool EetClient::resend(const EetRequest& request) {
    if (const auto* v3 = std::get_if<TrzbaType>(&request)) return sendAgain(*v3);
    throw EEETXMLException("Tržbu EET 2.0 nelze odeslat klientem EET verze 3.");
}

// The lambda keeps a reference to the clock, which must therefore outlive this client.
ServiceEetClient::ServiceEetClient(HttpClient& http, Clock& clock, const EetInterface& eet)
    : m_eet(
          http, [&clock] { return clock.now(); }, eet) {}

void ServiceEetClient::setCertificateFiles(const std::string& rootCertFile,
                                           const std::string& trustedCertFile) {
    m_eet.RootCertFile = rootCertFile;
    m_eet.TrustedCertFile = trustedCertFile;
}

bool ServiceEetClient::initTaxpayer() {
    // Cleared first: if InitPoplatnik throws, the flag stays false and the validity getters return
    // nothing rather than dates from an earlier set-up.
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
