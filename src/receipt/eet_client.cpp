#include "receipt/eet_client.h"

#include "ports/clock.h"

namespace valmorka {

ServiceEetClient::ServiceEetClient(HttpClient& http, Clock& clock, const EetInterface& eet)
    : m_clock(clock), m_eet(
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

void ServiceEetClient::setSale(const EetSale& sale) {
    TEET_TrzbaData& d = m_eet.TrzbaData;
    d.ResetValues(m_clock.now());
    d.Prvni_zaslani = sale.Prvni_zaslani;
    d.Porad_cislo = sale.Porad_cislo;
    d.Datum_trzby = sale.Datum_trzby;
    d.Celk_trzba = sale.Celk_trzba;
    d.Zakl_nepodl_dph = sale.Zakl_nepodl_dph;
    d.Zakl_dan1 = sale.Zakl_dan[0];
    d.Dan1 = sale.Dan[0];
    d.Zakl_dan2 = sale.Zakl_dan[1];
    d.Dan2 = sale.Dan[1];
    d.Zakl_dan3 = sale.Zakl_dan[2];
    d.Dan3 = sale.Dan[2];
    d.Cest_sluz = sale.Cest_sluz;
    d.Pouzit_zboz1 = sale.Pouzit_zboz[0];
    d.Pouzit_zboz2 = sale.Pouzit_zboz[1];
    d.Pouzit_zboz3 = sale.Pouzit_zboz[2];
    d.Urceno_cerp_zuct = sale.Urceno_cerp_zuct;
    d.Cerp_zuct = sale.Cerp_zuct;
}

} // namespace valmorka
