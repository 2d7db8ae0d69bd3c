#include "eet/eet_comp.h"

#include "eet/eet_errors.h"
#include "eet/eet_transport.h"
#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "net/http_client.h"
#include "store/text.h"

#include <openssl/crypto.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace valmorka {

namespace {

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw EEETSignerException("Soubor nelze přečíst: " + path);
    return bytes;
}

void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

} // namespace

void TEET_TrzbaData::ResetValues(const LocalDateTime& now) {
    *this = TEET_TrzbaData{};
    Datum_trzby = now;
}

TEET_Comp::TEET_Comp(HttpClient& http, std::function<LocalDateTime()> now, const EetInterface& eet)
    : m_http(http), m_now(std::move(now)), m_eet(eet) {
    TrzbaData.ResetValues(m_now());
}

TEET_Comp::~TEET_Comp() {
    wipe(m_pfx);
}

bool TEET_Comp::CheckInputs() {
    const TEET_Poplatnik& p = Poplatnik;
    std::string message;
    if (p.Id_Pokladny.empty()) message = "Nedefinovaná hodnota Id_Pokladny.";
    if (p.Id_Provoz == 0) message = "Nedefinovaná hodnota Id_Provoz.";
    if (p.DIC_Popl.empty()) message = "Nedefinovaná hodnota DIC_Popl.";
    if (p.UserCertPassword.empty()) message = "Nedefinované heslo k UserCertFile.";
    if (!isFile(p.UserCertFile)) message = "Nenalezen soubor UserCertFile: " + p.UserCertFile + ".";
    if (p.UserCertFile.empty()) message = "Nedefinovaný UserCertFile.";
    if (!isFile(TrustedCertFile)) message = "Nenalezen soubor TrustedCertFile: " + TrustedCertFile + ".";
    if (TrustedCertFile.empty()) message = "Nedefinovaný TrustedCertFile.";
    if (!isFile(RootCertFile)) message = "Nenalezen soubor RootCertFile: " + RootCertFile + ".";
    if (RootCertFile.empty()) message = "Nedefinovaný RootCertFile.";
    if (URL.empty()) message = "Nedefinovaná URL adresa.";
    if (message.empty()) return true;
    m_result.ErrorCode = -1;
    m_result.ChybaPopis = message;
    return false;
}

bool TEET_Comp::InitPoplatnik() {
    if (!CheckInputs()) return false;
    m_initialized = false;
    m_signer.setActive(false);
    m_trustedList.clear();
    m_trustedList.push_back(readFile(TrustedCertFile));
    m_trustedList.push_back(readFile(RootCertFile));
    wipe(m_pfx);
    m_pfx = readFile(Poplatnik.UserCertFile);
    InitializeSigner();
    m_validFrom = m_signer.PrivKeyInfo().notValidBefore;
    m_validTo = m_signer.PrivKeyInfo().notValidAfter;
    return true;
}

void TEET_Comp::InitializeSigner() {
    if (m_initialized) return;
    if (URL.empty()) throw EEETSignerException("URL není vyplněna!");
    if (!m_signer.Active()) {
        if (!m_pfx.empty()) m_signer.LoadPFXCertFromStream(m_pfx, Poplatnik.UserCertPassword);
        for (const auto& bytes : m_trustedList)
            m_signer.AddTrustedCertFromStream(bytes);
        m_signer.setActive(true);
    }
    m_initialized = true;
}

bool TEET_Comp::ComputeControlCodes(TrzbaType& request) {
    if (!m_initialized) return false;
    request.Hlavicka.dat_odesl.set(request.Hlavicka.dat_odesl.value);
    request.Data.dat_trzby.set(request.Data.dat_trzby.value);
    request.KontrolniKody = {};
    const ControlCodes codes = computeControlCodes(m_signer, m_eet.pkpPlaintext(request.Data));
    request.KontrolniKody = {codes.pkp, codes.bkp};
    m_result.PKP = codes.pkp;
    m_result.BKP = codes.bkp;
    return !request.KontrolniKody.pkp.empty();
}

bool TEET_Comp::SendTrzba(bool Overeni, bool Offline) {
    m_result.ResetValues();
    m_lastRequest.reset();
    if (!CheckInputs()) return false;
    bool result = false;
    try {
        TrzbaType request = CreateTrzbaRequest(m_now());
        request.Hlavicka.overeni = Overeni;
        request.Hlavicka.prvni_zaslani = TrzbaData.Prvni_zaslani;
        TrzbaDataType& d = request.Data;
        d.dic_popl = Poplatnik.DIC_Popl;
        if (!Poplatnik.DIC_Poverujiciho.empty()) d.dic_poverujiciho = Poplatnik.DIC_Poverujiciho;
        d.id_provoz = Poplatnik.Id_Provoz;
        d.id_pokl = Poplatnik.Id_Pokladny;
        d.porad_cis = TrzbaData.Porad_cislo;
        d.dat_trzby.set(TrzbaData.Datum_trzby);
        const TEET_TrzbaData& s = TrzbaData;
        d.celk_trzba = FormatCastka(s.Celk_trzba);
        d.zakl_nepodl_dph = FormatCastka(s.Zakl_nepodl_dph);
        d.zakl_dan1 = FormatCastka(s.Zakl_dan1);
        d.dan1 = FormatCastka(s.Dan1);
        d.zakl_dan2 = FormatCastka(s.Zakl_dan2);
        d.dan2 = FormatCastka(s.Dan2);
        d.zakl_dan3 = FormatCastka(s.Zakl_dan3);
        d.dan3 = FormatCastka(s.Dan3);
        d.cest_sluz = FormatCastka(s.Cest_sluz);
        d.pouzit_zboz1 = FormatCastka(s.Pouzit_zboz1);
        d.pouzit_zboz2 = FormatCastka(s.Pouzit_zboz2);
        d.pouzit_zboz3 = FormatCastka(s.Pouzit_zboz3);
        d.urceno_cerp_zuct = FormatCastka(s.Urceno_cerp_zuct);
        d.cerp_zuct = FormatCastka(s.Cerp_zuct);
        m_lastRequest = request;
        if (Offline) {
            result = ComputeControlCodes(request);
            m_lastRequest = request;
        } else {
            result = send(request, true);
        }
    } catch (const std::exception& e) {
        m_result.ErrorCode = -9;
        m_result.ChybaPopis = e.what();
        result = false;
    }
    return result;
}

bool TEET_Comp::SendAgain(TrzbaType request) {
    m_result.ResetValues();
    m_lastRequest.reset();
    if (!CheckInputs()) return false;
    try {
        request.Hlavicka.uuid_zpravy = newMessageUuid();
        request.Hlavicka.dat_odesl.set(m_now());
        request.Hlavicka.prvni_zaslani = false;
        m_result.PKP = request.KontrolniKody.pkp;
        m_result.BKP = request.KontrolniKody.bkp;
        m_lastRequest = request;
        return send(request, false);
    } catch (const std::exception& e) {
        m_result.ErrorCode = -9;
        m_result.ChybaPopis = e.what();
        return false;
    }
}

bool TEET_Comp::send(TrzbaType& request, bool computeCodes) {
    const std::optional<OdpovedType> answer = SendRequest(request, computeCodes);
    m_lastRequest = request;
    return m_result.ErrorCode == 0 && answer && evaluate(*answer, request);
}

std::optional<OdpovedType> TEET_Comp::SendRequest(TrzbaType& request, bool computeCodes) {
    m_validResponse = true;
    if (computeCodes) ComputeControlCodes(request);
    try {
        if (!m_signer.Active()) {
            m_initialized = false;
            InitializeSigner();
        }
        m_requestXml = buildSignedRequest(m_signer, m_eet, request);
        const std::string method(m_eet.operation());
        if (OnBeforeSendRequest) OnBeforeSendRequest(method, m_requestXml);
        const Timeouts limits{std::max<long>(0, ConnectTimeout), std::max<long>(0, SendTimeout),
                              std::max<long>(0, ReceiveTimeout), 0};
        m_responseXml = postSoap(m_http, URL, m_eet.soapAction(), m_requestXml, limits);
        if (OnAfterSendRequest) OnAfterSendRequest(method, m_responseXml);
        return readAnswer(m_responseXml);
    } catch (const std::exception& e) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = e.what();
        return std::nullopt;
    }
}

VerifiedAnswer readVerifiedAnswer(std::string_view xml, const TrustedCertificates& trusted,
                                  std::optional<int64_t> atUtc, const EetInterface& eet) {
    XmlDocument doc = parseUntrustedXml(xml);
    if (!doc) throw EEETXMLException("Přijmutá odpoveď není XML");
    xmlNode* body = soapBody(doc.get());
    if (!body) throw EEETXMLException("Odpověď není zpráva SOAP.");
    const std::string fault = soapFaultText(body);
    if (!fault.empty()) throw EetServiceError(fault);
    VerifiedAnswer out;
    // The body verified is the body read: a second, unsigned one has no say.
    out.signatureValid = verifyEnvelope(doc.get(), body, trusted, atUtc, &out.why);
    out.answer = eet.readAnswer(body);
    return out;
}

std::optional<OdpovedType> TEET_Comp::readAnswer(const std::string& xml) {
    m_validResponse = false;
    VerifiedAnswer read = readVerifiedAnswer(xml, m_signer.trusted(), m_signer.verificationTime, m_eet);
    m_validResponse = read.signatureValid;
    return std::move(read.answer);
}

bool TEET_Comp::EvaluateAnswer(const std::string& answerXml, const TrzbaType& request) {
    m_result.ResetValues();
    m_result.PKP = request.KontrolniKody.pkp;
    m_result.BKP = request.KontrolniKody.bkp;
    try {
        const std::optional<OdpovedType> answer = readAnswer(answerXml);
        return answer && evaluate(*answer, request);
    } catch (const std::exception& e) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = e.what();
        return false;
    }
}

bool TEET_Comp::evaluate(const OdpovedType& answer, const TrzbaType& request) {
    if (!answer.Potvrzeni) {
        if (!answer.Chyba) return false;
        if (answer.Chyba->kod != 0) {
            m_result.ErrorCode = answer.Chyba->kod;
            m_result.ChybaPopis = "Chyba : " + std::to_string(answer.Chyba->kod) + " - " + answer.Chyba->Text;
            return false;
        }
        m_result.ChybaPopis = "Informace: " + answer.Chyba->Text;
        return true;
    }
    if (!m_validResponse) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = "Neplatný podpis odpovědi!";
        return false;
    }
    std::string warnings;
    for (const auto& w : answer.Varovani)
        warnings += w.Text + " - kód " + std::to_string(w.kod_varov) + "\r\n";
    m_result.Varovani = warnings;
    if (!equalsIgnoreCase(answer.Hlavicka.uuid_zpravy.value_or(""), request.Hlavicka.uuid_zpravy)) {
        m_result.ChybaPopis = "Potvrzení patří k jiné zprávě.";
        return false;
    }
    // A confirmation of another sale (signed, but for other control codes) is no confirmation of this one.
    if (answer.Hlavicka.bkp && !equalsIgnoreCase(*answer.Hlavicka.bkp, request.KontrolniKody.bkp)) {
        m_result.ChybaPopis = "Potvrzení patří k jiné tržbě (BKP nesouhlasí).";
        return false;
    }
    m_result.FIK = answer.Potvrzeni->fik;
    m_result.Test = answer.Potvrzeni->test.value_or(false);
    return true;
}

} // namespace valmorka
