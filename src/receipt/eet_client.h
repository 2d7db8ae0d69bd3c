#pragma once

#include "eet/eet_comp.h"
#include "eet/eet_messages.h"
#include "store/date_time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace valmorka {

class Clock;
class HttpClient;

using EetTaxpayer = TEET_Poplatnik;
// One sale; a fresh value is the client's reset state apart from the time of the sale.
using EetSale = TEET_TrzbaData;
using EetResult = TEET_ResultData;

// What the checkout needs of the EET client: set-up of the taxpayer, one send per sale and its result.
class EetClient {
public:
    virtual ~EetClient() = default;

    // The path of the service's endpoint for the interface version the client speaks.
    virtual std::string servicePath() const = 0;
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
    // The request of the last send with its control codes; none when the inputs were incomplete.
    virtual std::optional<TrzbaType> lastRequest() const = 0;
    // Sends a sale of an earlier send again: its data and codes as they were, a new message identifier
    // and sending time, not the first sending. The result as for send().
    virtual bool sendAgain(const TrzbaType& request) = 0;

    // The interface version the client speaks, and the same for a sale of either version.
    virtual EetVersion version() const { return EetVersion::V3; }
    virtual std::optional<EetRequest> lastMessage() const;
    virtual bool resend(const EetRequest& request);
    // The endpoint is the production service (a test confirmation is no confirmation there).
    virtual void setProduction(bool) {}
    // The signed message send() would send now, nothing sent; nothing when the inputs are incomplete.
    virtual std::optional<std::string> signedRequest(bool) { return std::nullopt; }
    // send() in two steps, so that the request can be kept before it leaves: the request of the sale
    // (nothing when the inputs are incomplete, the reason in the result), then its first sending.
    virtual std::optional<EetRequest> prepare(bool) { return std::nullopt; }
    virtual bool sendPrepared(const EetRequest&) { return false; }
};

// The EET service through TEET_Comp, in the interface version it is made for.
class ServiceEetClient : public EetClient {
public:
    ServiceEetClient(HttpClient& http, Clock& clock, const EetInterface& eet = eetInterfaceV3());

    std::string servicePath() const override { return std::string(m_eet.Interface().servicePath()); }
    void setUrl(const std::string& url) override { m_eet.URL = url; }
    std::string url() const override { return m_eet.URL; }
    void setCertificateFiles(const std::string& rootCertFile, const std::string& trustedCertFile) override;
    void resetTaxpayer() override { m_eet.Poplatnik.ResetValues(); }
    void setTaxpayer(const EetTaxpayer& taxpayer) override { m_eet.Poplatnik = taxpayer; }
    bool initTaxpayer() override;
    std::optional<LocalDateTime> certValidFrom() const override;
    std::optional<LocalDateTime> certValidTo() const override;
    void setSale(const EetSale& sale) override { m_eet.TrzbaData = sale; }
    bool send(bool verification, bool offline) override { return m_eet.SendTrzba(verification, offline); }
    const EetResult& result() const override { return m_eet.ResultData(); }
    std::optional<TrzbaType> lastRequest() const override { return m_eet.LastRequest(); }
    bool sendAgain(const TrzbaType& request) override { return m_eet.SendAgain(request); }
    EetVersion version() const override { return m_eet.Interface().version(); }
    std::optional<EetRequest> lastMessage() const override { return m_eet.LastMessage(); }
    bool resend(const EetRequest& request) override { return m_eet.SendAgain(request); }
    void setProduction(bool production) override { m_eet.Production = production; }
    std::optional<std::string> signedRequest(bool verification) override {
        return m_eet.SignedRequest(verification);
    }
    std::optional<EetRequest> prepare(bool verification) override { return m_eet.PrepareTrzba(verification); }
    bool sendPrepared(const EetRequest& request) override { return m_eet.SendPrepared(request); }

    TEET_Comp& component() { return m_eet; }

private:
    TEET_Comp m_eet;
    bool m_initialized = false;
};

} // namespace valmorka
