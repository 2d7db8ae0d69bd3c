#pragma once

#include "eet/eet_interface.h"
#include "eet/eet_messages.h"
#include "eet/eet_signer.h"
#include "store/date_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class HttpClient;

// An answer of the service as read, and whether a signature that chains to the trusted certificates
// (by the organisation the interface names) covers it.
struct VerifiedAnswer {
    EetAnswer answer;
    bool signatureValid = false;
    std::string why; // what was wrong with the signature
};
// EEETXMLException for bytes that are not a SOAP message with one answer; EetServiceError for a
// SOAP fault.
VerifiedAnswer readVerifiedAnswer(std::string_view xml, const TrustedCertificates& trusted,
                                  std::optional<int64_t> atUtc, const EetInterface& eet = eetInterfaceV3());

// The interface an answer speaks (the namespace of its Odpoved); nothing for bytes that are not a SOAP
// message with an answer of either.
std::optional<EetVersion> answerVersion(std::string_view xml);

// The whole message may not be larger (interface 4.1; 12 kB read as the smaller 12 000 bytes).
constexpr size_t kEetV4MessageLimit = 12000;

// The taxpayer.
struct TEET_Poplatnik {
    std::string UserCertFile;
    std::string UserCertPassword;
    std::string DIC_Popl;
    std::string DIC_Poverujiciho; // may be empty
    int32_t Id_Provoz = 0;
    std::string Id_Pokladny;
    // Interface 4.1 names the taxpayer by EIČ and the premises by the registered unit; Id_Pokladny and
    // the certificate serve both.
    std::string EIC_Popl{};
    std::string EIC_Poverujiciho{}; // may be empty
    bool Povereni_vice_popl = false;
    int32_t Id_Jednotky = 0;

    void ResetValues() { *this = TEET_Poplatnik{}; }
};

// One sale.
struct TEET_TrzbaData {
    bool Prvni_zaslani = true;
    std::string Porad_cislo;
    LocalDateTime Datum_trzby;
    double Celk_trzba = 0;
    double Zakl_nepodl_dph = 0;
    double Zakl_dan1 = 0;
    double Dan1 = 0;
    double Zakl_dan2 = 0;
    double Dan2 = 0;
    double Zakl_dan3 = 0;
    double Dan3 = 0;
    double Cest_sluz = 0;
    double Pouzit_zboz1 = 0;
    double Pouzit_zboz2 = 0;
    double Pouzit_zboz3 = 0;
    double Urceno_cerp_zuct = 0;
    double Cerp_zuct = 0;

    void ResetValues(const LocalDateTime& now);
};

// The outcome of the last operation. ErrorCode 0: no error; -1: inputs, transport, the service call
// or the answer's signature; -9: any other error during a send; otherwise the service's own code.
struct TEET_ResultData {
    int32_t ErrorCode = 0;
    std::string ChybaPopis;
    std::string Varovani; // one line per warning, each ending in CR LF
    std::string FIK;
    bool Test = false;
    std::string BKP;
    std::string PKP;
    std::string POK{}; // interface 4.1's confirmation code

    void ResetValues() { *this = TEET_ResultData{}; }
    bool confirmed() const { return !FIK.empty() || !POK.empty(); }
};

// The EET client: builds the request of a sale, computes PKP and BKP (version 3), signs the SOAP
// message, sends it over HTTPS, verifies the signed answer and reports FIK or POK or the error in
// ResultData. Only InitPoplatnik raises (for a certificate that cannot be loaded); SendTrzba reports
// every failure in ResultData. One thread at a time.
class TEET_Comp {
public:
    TEET_Comp(HttpClient& http, std::function<LocalDateTime()> now,
              const EetInterface& eet = eetInterfaceV3());
    ~TEET_Comp();
    TEET_Comp(const TEET_Comp&) = delete;
    TEET_Comp& operator=(const TEET_Comp&) = delete;

    std::string URL;
    std::string RootCertFile;
    std::string TrustedCertFile;
    TEET_Poplatnik Poplatnik;
    TEET_TrzbaData TrzbaData;
    int32_t ConnectTimeout = 2000;
    int32_t SendTimeout = 3000;
    int32_t ReceiveTimeout = 3000;
    // The endpoint is the production service: a confirmation marked as a test one is no confirmation
    // there, and the playground's must be marked (interface 4.1).
    bool Production = false;
    // The signed request just before it leaves, the raw answer before it is verified.
    std::function<void(const std::string& method, const std::string& xml)> OnBeforeSendRequest;
    std::function<void(const std::string& method, const std::string& xml)> OnAfterSendRequest;

    const TEET_ResultData& ResultData() const { return m_result; }
    const std::string& RequestXML() const { return m_requestXml; }
    const std::string& ResponseXML() const { return m_responseXml; }
    const LocalDateTime& UserCertValidFrom() const { return m_validFrom; }
    const LocalDateTime& UserCertValidTo() const { return m_validTo; }
    TEETSigner& Signer() { return m_signer; }
    const EetInterface& Interface() const { return m_eet; }
    // The request of the last send as it was (or would have been) sent, with its control codes.
    const std::optional<TrzbaType>& LastRequest() const { return m_lastRequest; }
    // The same for either interface.
    std::optional<EetRequest> LastMessage() const;

    // Complete settings and existing files; otherwise ErrorCode -1 and the reason (the last one found).
    bool CheckInputs();
    // Checks the settings, reads the certificate files and activates the signer. Errors of the files
    // and the certificate (wrong password, damaged file) are raised as EEETSignerException.
    bool InitPoplatnik();
    // Registers the sale of TrzbaData: true when a FIK came back (or, with Overeni, the service
    // accepted the message; or, Offline, when the control codes were made).
    bool SendTrzba(bool Overeni, bool Offline);
    // Sends a sale registered before once more: its data and control codes as they were, a new message
    // identifier and sending time, not the first sending.
    bool SendAgain(TrzbaType request);
    bool SendAgain(EetRequest request);
    // SendTrzba in two steps: the request of TrzbaData (with its control codes under version 3;
    // nothing when the inputs are incomplete or a value cannot be sent, the reason in ResultData), then
    // its first sending as it is.
    std::optional<EetRequest> PrepareTrzba(bool Overeni);
    bool SendPrepared(EetRequest request);
    // The signed request SendTrzba would send now, without sending it; nothing when the inputs are
    // incomplete (the reason in ResultData).
    std::optional<std::string> SignedRequest(bool Overeni);
    // Evaluates an answer to `request` as SendTrzba does (signature, message identifier, BKP or test
    // flag, confirmation or error); the result lands in ResultData.
    bool EvaluateAnswer(const std::string& answerXml, const TrzbaType& request);
    bool EvaluateAnswer(const std::string& answerXml, const EetRequest& request);

private:
    bool ComputeControlCodes(TrzbaType& request);
    void InitializeSigner();
    EetRequest newRequest(bool Overeni);
    bool send(EetRequest& request, bool computeCodes);
    std::optional<EetAnswer> SendRequest(EetRequest& request, bool computeCodes);
    std::string signRequest(const EetRequest& request);
    std::optional<EetAnswer> readAnswer(const std::string& xml);
    bool evaluate(const EetAnswer& answer, const EetRequest& request);
    void keepLast(const EetRequest& request);

    HttpClient& m_http;
    std::function<LocalDateTime()> m_now;
    const EetInterface& m_eet;
    TEETSigner m_signer;
    bool m_initialized = false;
    bool m_validResponse = false;
    std::string m_signatureProblem;
    std::string m_pfx;
    std::vector<std::string> m_trustedList;
    TEET_ResultData m_result;
    std::string m_requestXml;
    std::string m_responseXml;
    LocalDateTime m_validFrom;
    LocalDateTime m_validTo;
    std::optional<TrzbaType> m_lastRequest;
    std::optional<TrzbaV4Type> m_lastRequestV4;
};

} // namespace valmorka
