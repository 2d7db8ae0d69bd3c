/*
 * Sends sales to the EET service and judges its answers, for either interface version. CheckInputs
 * tests the settings, newRequest turns TrzbaData and Poplatnik into a message, SendRequest signs
 * it, posts it and reads the answer, and evaluate accepts or refuses that; m_result collects
 * codes, texts and the confirmation. InitPoplatnik has to run before version 3 messages are made,
 * since no control codes are computed until the signer is initialised. PrepareTrzba and
 * SendPrepared split the same path in two, and SendAgain repeats a message under a new uuid. The
 * sending methods report exceptions through m_result, while InitPoplatnik and SignedRequest let
 * them through.
 */
#include "eet/eet_comp.h"

#include "eet/eet_codes.h"
#include "eet/eet_errors.h"
#include "eet/eet_transport.h"
#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "net/http_client.h"
#include "store/eet_identifiers.h"
#include "store/errors.h"
#include "store/text.h"

#include <openssl/crypto.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace valmorka {

namespace {

// Something is there: whether it can be used as a certificate is told when it is read.
bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Overwrites the bytes before clear, which by itself would leave them in memory. The compiler may
// drop a plain memset whose result is not read, but not OPENSSL_cleanse.
void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

} // namespace

// Replaces the whole object, so no amount of the previous sale survives into the next message.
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

// Each failed test overwrites the message of the one before, so the last failure is the one
// reported: with both Id_Pokladny and URL empty the text is about the URL. m_result is written
// only on failure, which is why the sending methods reset it first.
bool TEET_Comp::CheckInputs() {
    const TEET_Poplatnik& p = Poplatnik;
    std::string message;
    if (m_eet.version() == EetVersion::V4) {
        // A value the schema does not take would make a message that can never be sent.
        if (!p.Id_Pokladny.empty() && !isRegisterId(p.Id_Pokladny))
            message = "Neplatná hodnota Id_Pokladny: " + p.Id_Pokladny + ".";
        if (p.Id_Pokladny.empty()) message = "Nedefinovaná hodnota Id_Pokladny.";
        if (p.Id_Jednotky != 0 && !isUnitId(p.Id_Jednotky))
            message = "Neplatná hodnota Id_Jednotky: " + std::to_string(p.Id_Jednotky) + ".";
        if (p.Id_Jednotky == 0) message = "Nedefinovaná hodnota Id_Jednotky.";
        if (!p.EIC_Poverujiciho.empty() && !isEic(p.EIC_Poverujiciho))
            message = "Neplatná hodnota EIC_Poverujiciho: " + p.EIC_Poverujiciho + ".";
        if (!p.EIC_Popl.empty() && !isEic(p.EIC_Popl))
            message = "Neplatná hodnota EIC_Popl: " + p.EIC_Popl + ".";
        if (p.EIC_Popl.empty()) message = "Nedefinovaná hodnota EIC_Popl.";
    } else {
        if (p.Id_Pokladny.empty()) message = "Nedefinovaná hodnota Id_Pokladny.";
        if (p.Id_Provoz == 0) message = "Nedefinovaná hodnota Id_Provoz.";
        if (p.DIC_Popl.empty()) message = "Nedefinovaná hodnota DIC_Popl.";
    }
    if (p.UserCertPassword.empty()) message = "Nedefinované heslo k UserCertFile.";
    if (!isFile(p.UserCertFile)) message = "Nenalezen soubor UserCertFile: " + p.UserCertFile + ".";
    // Must follow the test for the file: an empty path fails that one too, and this clearer text
    // has to replace it.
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

// Bad inputs leave the loaded certificates as they were. Past that check the signer is switched
// off first, because InitializeSigner loads a key only into an inactive one. An exception while
// reading a file is not caught here and leaves m_initialized false.
bool TEET_Comp::InitPoplatnik() {
    if (!CheckInputs()) return false;
    m_initialized = false;
    m_signer.setActive(false);
    m_trustedList.clear();
    m_trustedList.push_back(readCertificateFile(TrustedCertFile, "TrustedCertFile"));
    m_trustedList.push_back(readCertificateFile(RootCertFile, "RootCertFile"));
    wipe(m_pfx);
    m_pfx = readCertificateFile(Poplatnik.UserCertFile, "Certifikát pokladny");
    InitializeSigner();
    m_validFrom = m_signer.PrivKeyInfo().notValidBefore;
    m_validTo = m_signer.PrivKeyInfo().notValidAfter;
    return true;
}

// Does nothing once m_initialized is set, so a caller that wants the signer loaded again clears
// the flag first. An exception while loading leaves it false, and the next call tries again.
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

// The codes are computed from request.Data alone, which is why SendAgain can renew the header and
// keep them. False means that the signer is not initialised or the PKP came out empty.
bool TEET_Comp::ComputeControlCodes(TrzbaType& request) {
    if (!m_initialized) return false;
    request.Hlavicka.dat_odesl.set(request.Hlavicka.dat_odesl.value);
    request.Data.dat_trzby.set(request.Data.dat_trzby.value);
    // Emptied first, so that a failed computation leaves no earlier codes in the message.
    request.KontrolniKody = {};
    const ControlCodes codes = computeControlCodes(m_signer, eetInterfaceV3().pkpPlaintext(request.Data));
    request.KontrolniKody = {codes.pkp, codes.bkp};
    m_result.PKP = codes.pkp;
    m_result.BKP = codes.bkp;
    return !request.KontrolniKody.pkp.empty();
}

// Builds the message of the interface in force. The version 4 branch throws RangeError for an
// amount or receipt number out of format, which SendTrzba and PrepareTrzba turn into ErrorCode -9.
// The version 3 branch formats its amounts even when they are zero.
EetRequest TEET_Comp::newRequest(bool Overeni) {
    const TEET_TrzbaData& s = TrzbaData;
    if (m_eet.version() == EetVersion::V4) {
        TrzbaV4Type request = CreateTrzbaV4Request(m_now());
        request.Hlavicka.overeni = Overeni;
        request.Hlavicka.prvni_zaslani = s.Prvni_zaslani;
        TrzbaDataV4Type& d = request.Data;
        d.eic_popl = Poplatnik.EIC_Popl;
        if (!Poplatnik.EIC_Poverujiciho.empty()) d.eic_poverujiciho = Poplatnik.EIC_Poverujiciho;
        if (Poplatnik.Povereni_vice_popl) d.povereni_vice_popl = true;
        d.id_jednotky = Poplatnik.Id_Jednotky;
        d.id_pokl = Poplatnik.Id_Pokladny;
        d.porad_cis = s.Porad_cislo;
        d.dat_trzby.set(s.Datum_trzby);
        d.celk_trzba = FormatCastka(s.Celk_trzba);
        // Absent means undefined, not zero: only what the sale has is sent.
        if (s.Urceno_cerp_zuct != 0) d.urceno_cerp_zuct = FormatCastka(s.Urceno_cerp_zuct);
        if (s.Cerp_zuct != 0) d.cerp_zuct = FormatCastka(s.Cerp_zuct);
        // An absent optional amount comes as a null pointer, which the test below skips.
        for (const std::string* amount : {&d.celk_trzba, d.urceno_cerp_zuct ? &*d.urceno_cerp_zuct : nullptr,
                                          d.cerp_zuct ? &*d.cerp_zuct : nullptr}) {
            if (amount && !isCastka(*amount))
                throw RangeError("Částka " + *amount + " je mimo rozsah, který EET přijímá.");
        }
        if (!isReceiptNumber(d.porad_cis))
            throw RangeError("Neplatné pořadové číslo účtenky: " + d.porad_cis);
        return request;
    }
    TrzbaType request = CreateTrzbaRequest(m_now());
    request.Hlavicka.overeni = Overeni;
    request.Hlavicka.prvni_zaslani = s.Prvni_zaslani;
    TrzbaDataType& d = request.Data;
    d.dic_popl = Poplatnik.DIC_Popl;
    if (!Poplatnik.DIC_Poverujiciho.empty()) d.dic_poverujiciho = Poplatnik.DIC_Poverujiciho;
    d.id_provoz = Poplatnik.Id_Provoz;
    d.id_pokl = Poplatnik.Id_Pokladny;
    d.porad_cis = s.Porad_cislo;
    d.dat_trzby.set(s.Datum_trzby);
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
    return request;
}

// Clears both copies first, so that LastMessage cannot return an older message of the other
// version.
void TEET_Comp::keepLast(const EetRequest& request) {
    m_lastRequest.reset();
    m_lastRequestV4.reset();
    if (const auto* v3 = std::get_if<TrzbaType>(&request))
        m_lastRequest = *v3;
    else
        m_lastRequestV4 = std::get<TrzbaV4Type>(request);
}

// Empty when CheckInputs or newRequest stopped the last SendTrzba or PrepareTrzba. It is set after
// a failed sending too, because the message is kept before it goes out.
std::optional<EetRequest> TEET_Comp::LastMessage() const {
    if (m_lastRequest) return EetRequest(*m_lastRequest);
    if (m_lastRequestV4) return EetRequest(*m_lastRequestV4);
    return std::nullopt;
}

// ErrorCode tells where it stopped: -1 for refused inputs and for failures in signing, transport
// or reading the answer, which SendRequest catches itself; -9 for an exception outside those, such
// as newRequest's RangeError.
bool TEET_Comp::SendTrzba(bool Overeni, bool Offline) {
    m_result.ResetValues();
    m_lastRequest.reset();
    m_lastRequestV4.reset();
    if (!CheckInputs()) return false;
    bool result = false;
    try {
        EetRequest request = newRequest(Overeni);
        keepLast(request);
        if (Offline) {
            // Interface 4.1 has no codes to make: nothing to do without the service.
            if (auto* v3 = std::get_if<TrzbaType>(&request)) result = ComputeControlCodes(*v3);
            // Kept a second time, because the request may have received its control codes since
            // the first copy.
            keepLast(request);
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

// Makes the message and its codes without sending, so that the caller holds the message before it
// goes out through SendPrepared.
std::optional<EetRequest> TEET_Comp::PrepareTrzba(bool Overeni) {
    m_result.ResetValues();
    m_lastRequest.reset();
    m_lastRequestV4.reset();
    if (!CheckInputs()) return std::nullopt;
    try {
        EetRequest request = newRequest(Overeni);
        if (auto* v3 = std::get_if<TrzbaType>(&request)) ComputeControlCodes(*v3);
        keepLast(request);
        return request;
    } catch (const std::exception& e) {
        m_result.ErrorCode = -9;
        m_result.ChybaPopis = e.what();
        return std::nullopt;
    }
}

// Sends the message with the uuid, time and first-sending flag it was made with. Its codes are
// copied to m_result because ComputeControlCodes, which otherwise puts them there, is not run.
bool TEET_Comp::SendPrepared(EetRequest request) {
    m_result.ResetValues();
    if (const auto* v3 = std::get_if<TrzbaType>(&request)) {
        m_result.PKP = v3->KontrolniKody.pkp;
        m_result.BKP = v3->KontrolniKody.bkp;
    }
    try {
        keepLast(request);
        return send(request, false);
    } catch (const std::exception& e) {
        m_result.ErrorCode = -9;
        m_result.ChybaPopis = e.what();
        return false;
    }
}

// Returns the signed XML without posting it or keeping the message for LastMessage. Exceptions
// from newRequest or the signing reach the caller.
std::optional<std::string> TEET_Comp::SignedRequest(bool Overeni) {
    m_result.ResetValues();
    if (!CheckInputs()) return std::nullopt;
    EetRequest request = newRequest(Overeni);
    if (auto* v3 = std::get_if<TrzbaType>(&request)) ComputeControlCodes(*v3);
    if (!m_signer.Active()) {
        m_initialized = false;
        InitializeSigner();
    }
    return signRequest(request);
}

bool TEET_Comp::SendAgain(TrzbaType request) {
    return SendAgain(EetRequest(std::move(request)));
}

// The sale's data and control codes stay as first made. The new uuid is the one evaluate looks for
// in the answer, so an answer to the earlier attempt is not taken for this one.
bool TEET_Comp::SendAgain(EetRequest request) {
    m_result.ResetValues();
    m_lastRequest.reset();
    m_lastRequestV4.reset();
    if (!CheckInputs()) return false;
    try {
        TrzbaHlavickaType& h = headerOf(request);
        h.uuid_zpravy = newMessageUuid();
        h.dat_odesl.set(m_now());
        h.prvni_zaslani = false;
        if (const auto* v3 = std::get_if<TrzbaType>(&request)) {
            m_result.PKP = v3->KontrolniKody.pkp;
            m_result.BKP = v3->KontrolniKody.bkp;
        }
        keepLast(request);
        return send(request, false);
    } catch (const std::exception& e) {
        m_result.ErrorCode = -9;
        m_result.ChybaPopis = e.what();
        return false;
    }
}

// keepLast comes after SendRequest because that may have added control codes. The answer is judged
// only while ErrorCode is 0, so the caller must have reset m_result.
bool TEET_Comp::send(EetRequest& request, bool computeCodes) {
    const std::optional<EetAnswer> answer = SendRequest(request, computeCodes);
    keepLast(request);
    return m_result.ErrorCode == 0 && answer && evaluate(*answer, request);
}

// Measures the XML after signing, as the signature counts towards the size; a message of exactly
// kEetV4MessageLimit bytes passes.
std::string TEET_Comp::signRequest(const EetRequest& request) {
    std::string xml = buildSignedRequest(m_signer, m_eet, request);
    if (m_eet.version() == EetVersion::V4 && xml.size() > kEetV4MessageLimit)
        throw EEETXMLException("Zpráva pro EET má " + std::to_string(xml.size()) +
                               " bajtů, služba přijímá nejvýše 12 kB.");
    return xml;
}

// The control codes are computed before the try block, so an exception there goes on to the caller
// and ends as -9, while one from signing up to reading the answer becomes -1.
std::optional<EetAnswer> TEET_Comp::SendRequest(EetRequest& request, bool computeCodes) {
    m_validResponse = true;
    if (computeCodes) {
        if (auto* v3 = std::get_if<TrzbaType>(&request)) ComputeControlCodes(*v3);
    }
    try {
        if (!m_signer.Active()) {
            m_initialized = false;
            InitializeSigner();
        }
        m_requestXml = signRequest(request);
        const std::string method(m_eet.operation());
        // Both hooks run inside the try block: an exception from this one prevents the posting,
        // and one from the hook below discards an answer already received.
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

// Throws when there is no answer message to read: no XML, no SOAP body, or a fault. A bad
// signature does not throw; signatureValid and why carry it to the caller, who decides. The body
// points into doc, which therefore has to live until the end.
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
    out.signatureValid = verifyEnvelope(doc.get(), body, trusted, atUtc, &out.why, eet.signerOrganisation());
    out.answer = eet.readMessage(body);
    return out;
}

// Each step passes null on, so text that is not XML, XML without a SOAP body and a body no
// interface recognises all give nullopt. The signature is not checked here.
std::optional<EetVersion> answerVersion(std::string_view xml) {
    XmlDocument doc = parseUntrustedXml(xml);
    xmlNode* body = doc ? soapBody(doc.get()) : nullptr;
    const EetInterface* eet = body ? eetInterfaceOfAnswer(body) : nullptr;
    if (!eet) return std::nullopt;
    return eet->version();
}

std::optional<EetAnswer> TEET_Comp::readAnswer(const std::string& xml) {
    // Set before reading, so that an exception cannot leave a true from the previous answer.
    m_validResponse = false;
    VerifiedAnswer read = readVerifiedAnswer(xml, m_signer.trusted(), m_signer.verificationTime, m_eet);
    m_validResponse = read.signatureValid;
    m_signatureProblem = read.why;
    return std::move(read.answer);
}

bool TEET_Comp::EvaluateAnswer(const std::string& answerXml, const TrzbaType& request) {
    return EvaluateAnswer(answerXml, EetRequest(request));
}

// Judges an answer without sending anything. The request has to be the very message that was
// answered, since the uuids are compared.
bool TEET_Comp::EvaluateAnswer(const std::string& answerXml, const EetRequest& request) {
    m_result.ResetValues();
    if (const auto* v3 = std::get_if<TrzbaType>(&request)) {
        m_result.PKP = v3->KontrolniKody.pkp;
        m_result.BKP = v3->KontrolniKody.bkp;
    }
    try {
        const std::optional<EetAnswer> answer = readAnswer(answerXml);
        return answer && evaluate(*answer, request);
    } catch (const std::exception& e) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = e.what();
        return false;
    }
}

namespace {

// An answer of interface 4.1 with its Czech words; false when it confirms nothing for this request.
bool evaluateV4(const OdpovedV4Type& answer, const TrzbaV4Type& request, bool signatureValid,
                const std::string& signatureProblem, bool production, TEET_ResultData& result) {
    std::string warnings;
    // Collected before the confirmation is looked at, so an error answer shows its warnings too.
    for (const auto& w : answer.Varovani)
        warnings +=
            eetV4WarningText(w.kod_varov) + " (kód " + std::to_string(w.kod_varov) + ": " + w.Text + ")\r\n";
    result.Varovani = warnings;
    const bool verification = request.Hlavicka.overeni.value_or(false);
    if (!answer.Potvrzeni) {
        const OdpovedChybaType& e = *answer.Chyba;
        // Code 0 is the verification mode's success, and nothing else: it registers no sale.
        if (e.kod == 0 && verification) {
            result.ChybaPopis = "Informace: " + eetV4ErrorText(0) + " (" + peerText(e.Text) + ")";
            return true;
        }
        // Code 0 outside verification mode becomes -1, because an ErrorCode of 0 would look like
        // no error; code 4 stays 4.
        result.ErrorCode = e.kod != 0 ? e.kod : -1;
        result.ChybaPopis =
            "Chyba " + std::to_string(e.kod) + ": " + eetV4ErrorText(e.kod) + " (služba: " + e.Text + ")";
        return false;
    }
    auto refuse = [&result](const std::string& why) {
        result.ErrorCode = -1;
        result.ChybaPopis = why;
        return false;
    };
    if (!signatureValid) return refuse("Neplatný podpis odpovědi! (" + signatureProblem + ")");
    if (!equalsIgnoreCase(answer.Hlavicka.uuid_zpravy.value_or(""), request.Hlavicka.uuid_zpravy))
        return refuse("Potvrzení patří k jiné zprávě.");
    // The flag must be the opposite of production. A missing one counts as false, so it passes in
    // production and is refused in the test environment.
    const bool test = answer.Potvrzeni->test.value_or(false);
    if (production && test)
        return refuse("Potvrzení testovacího prostředí EET nelze přijmout od produkční služby.");
    if (!production && !test) return refuse("Potvrzení testovacího prostředí EET nemá příznak test.");
    // Written after the last check, so a refused confirmation puts no POK into the result.
    result.POK = answer.Potvrzeni->pok;
    result.Test = test;
    return true;
}

} // namespace

// Answer and message must be of the same version, and a mixed pair is refused before their fields
// are compared. Version 4 goes on to evaluateV4; the rest handles version 3.
bool TEET_Comp::evaluate(const EetAnswer& any, const EetRequest& request) {
    if (const auto* v4 = std::get_if<OdpovedV4Type>(&any)) {
        const auto* sent = std::get_if<TrzbaV4Type>(&request);
        if (!sent) {
            m_result.ErrorCode = -1;
            m_result.ChybaPopis = "Odpověď EET 2.0 na zprávu verze 3.";
            return false;
        }
        return evaluateV4(*v4, *sent, m_validResponse, m_signatureProblem, Production, m_result);
    }
    const OdpovedType& answer = std::get<OdpovedType>(any);
    const auto* sent = std::get_if<TrzbaType>(&request);
    if (!sent) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = "Odpověď EET verze 3 na zprávu EET 2.0.";
        return false;
    }
    const TrzbaType& v3request = *sent;
    if (!answer.Potvrzeni) {
        if (!answer.Chyba) return false;
        // A non-zero code is a refusal. Code 0 returns true with the service's text as information
        // and without a FIK.
        if (answer.Chyba->kod != 0) {
            m_result.ErrorCode = answer.Chyba->kod;
            m_result.ChybaPopis =
                "Chyba : " + std::to_string(answer.Chyba->kod) + " - " + peerText(answer.Chyba->Text);
            return false;
        }
        m_result.ChybaPopis = "Informace: " + peerText(answer.Chyba->Text);
        return true;
    }
    if (!m_validResponse) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = "Neplatný podpis odpovědi!";
        return false;
    }
    // Taken over after the signature test, so the warnings of a confirmation that failed it are
    // not reported.
    std::string warnings;
    for (const auto& w : answer.Varovani)
        warnings += peerText(w.Text) + " - kód " + std::to_string(w.kod_varov) + "\r\n";
    m_result.Varovani = warnings;
    if (!equalsIgnoreCase(answer.Hlavicka.uuid_zpravy.value_or(""), v3request.Hlavicka.uuid_zpravy)) {
        m_result.ChybaPopis = "Potvrzení patří k jiné zprávě.";
        return false;
    }
    // A confirmation of another sale (signed, but for other control codes) is no confirmation of this one.
    if (answer.Hlavicka.bkp && !equalsIgnoreCase(*answer.Hlavicka.bkp, v3request.KontrolniKody.bkp)) {
        m_result.ChybaPopis = "Potvrzení patří k jiné tržbě (BKP nesouhlasí).";
        return false;
    }
    // Printed on the receipt as it comes: only what the schema allows.
    if (!isPok(answer.Potvrzeni->fik)) {
        m_result.ErrorCode = -1;
        m_result.ChybaPopis = "Neplatný FIK v odpovědi.";
        return false;
    }
    m_result.FIK = answer.Potvrzeni->fik;
    m_result.Test = answer.Potvrzeni->test.value_or(false);
    return true;
}

} // namespace valmorka
