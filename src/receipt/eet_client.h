#pragma once

#include "store/date_time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace valmorka {

// The taxpayer as the EET client takes it.
struct EetTaxpayer {
    std::string UserCertFile;
    std::string UserCertPassword;
    std::string DIC_Popl;
    std::string DIC_Poverujiciho; // may be empty
    int32_t Id_Provoz = 0;
    std::string Id_Pokladny;
};

// One sale; a fresh value is the client's reset state apart from the time of the sale.
struct EetSale {
    bool Prvni_zaslani = true;
    std::string Porad_cislo;
    LocalDateTime Datum_trzby;
    double Celk_trzba = 0;
    double Zakl_nepodl_dph = 0;
    std::array<double, 3> Zakl_dan{0, 0, 0};
    std::array<double, 3> Dan{0, 0, 0};
    double Cest_sluz = 0;
    std::array<double, 3> Pouzit_zboz{0, 0, 0};
    double Urceno_cerp_zuct = 0;
    double Cerp_zuct = 0;
};

// The outcome of the last send.
struct EetResult {
    int32_t ErrorCode = 0;
    std::string ChybaPopis;
    std::string Varovani;
    std::string FIK;
    bool Test = false;
    std::string BKP;
    std::string PKP;
};

// What the checkout needs of the EET client: set-up of the taxpayer, one send per sale and its result.
class EetClient {
public:
    virtual ~EetClient() = default;

    // The service endpoint; an empty one makes every set-up and send fail.
    virtual void setUrl(const std::string& url) = 0;
    virtual std::string url() const = 0;
    virtual void setCertificateFiles(const std::string& rootCertFile, const std::string& trustedCertFile) = 0;

    // Clears the taxpayer, then takes the new one.
    virtual void resetTaxpayer() = 0;
    virtual void setTaxpayer(const EetTaxpayer& taxpayer) = 0;
    // True when the inputs are complete and the certificate is loaded; otherwise the result holds the
    // reason. A certificate that cannot be loaded raises.
    virtual bool initTaxpayer() = 0;
    // Validity of the loaded certificate, known after a successful initTaxpayer.
    virtual std::optional<LocalDateTime> certValidFrom() const = 0;
    virtual std::optional<LocalDateTime> certValidTo() const = 0;

    virtual void setSale(const EetSale& sale) = 0;
    // Clears the result, then registers the sale: true when a FIK came back, or in offline mode when
    // the codes were made. Failures are reported in the result, not raised.
    virtual bool send(bool verification, bool offline) = 0;
    virtual const EetResult& result() const = 0;
};

// Stands in until the program carries an EET client: every set-up and send is refused, with no codes.
class UnavailableEetClient : public EetClient {
public:
    void setUrl(const std::string& url) override { m_url = url; }
    std::string url() const override { return m_url; }
    void setCertificateFiles(const std::string&, const std::string&) override {}
    void resetTaxpayer() override {}
    void setTaxpayer(const EetTaxpayer&) override {}
    bool initTaxpayer() override;
    std::optional<LocalDateTime> certValidFrom() const override { return std::nullopt; }
    std::optional<LocalDateTime> certValidTo() const override { return std::nullopt; }
    void setSale(const EetSale&) override {}
    bool send(bool verification, bool offline) override;
    const EetResult& result() const override { return m_result; }

private:
    std::string m_url;
    EetResult m_result;
};

} // namespace valmorka
