/*
 * Signs EET messages with the till's certificate, checks signed answers against trusted
 * certificates and derives a sale's control codes. The load methods only store bytes and a
 * password; setActive(true) parses them into the key, the certificate and the trusted store, and
 * then wipes the stored inputs. The signer is therefore loaded first, activated next and used
 * last, and after deactivation everything has to be loaded again. Loading throws while the signer
 * is active, and signing and checking throw while it is not. computeControlCodes builds both codes
 * from a single SignString result.
 */
#include "eet/eet_signer.h"

#include "eet/eet_errors.h"
#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "store/atomic_file.h"
#include "store/base64.h"
#include "store/encoding.h"

#include <libxml/parser.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace valmorka {

namespace {

constexpr const char* kBadPfx = "Chybný privátní certifikát.";
constexpr const char* kNoPassword = "Není zadáno heslo k certifikátu";
constexpr const char* kBadTrusted = "Chyba při verifikaci certifikátu";
constexpr const char* kInactive = "Signer není aktivován";
constexpr size_t kSignatureSize = 256;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

// Clearing a string alone leaves its characters in memory, and a plain memset before it may be
// optimised away; OPENSSL_cleanse is not.
void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

constexpr uint64_t kMostCertificateBytes = 1024 * 1024;

// Old PKCS#12 files (RC2, DES) need OpenSSL's legacy provider. It is loaded the first time a file
// needs it, together with the default provider, which stops being implicit once any is loaded.
void loadLegacyProvider() {
    // Released before OpenSSL's own clean-up at exit, which then frees the providers whole.
    struct Providers {
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ~Providers() {
            if (legacy) OSSL_PROVIDER_unload(legacy);
            if (standard) OSSL_PROVIDER_unload(standard);
        }
    };
    // A local static is initialised once, even when two threads arrive together, so later calls
    // cost nothing.
    static const Providers providers;
}

// Bare pointers without a destructor: whoever gets them from a successful parsePfx has to free
// them.
struct ParsedPfx {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

// On true the caller owns the key and the certificate. On false both have been freed and out is
// empty, so there is nothing to release.
bool parsePfx(const std::string& bytes, const std::string& password, ParsedPfx& out) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    std::unique_ptr<PKCS12, Pkcs12Free> p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    if (!p12) return false;
    // A password with letters outside ASCII: the file may have been made from its UTF-8 form (as
    // Windows does) or from its Windows-1250 bytes (as older tools did).
    std::string pass = password;
    // A length of -1 makes OpenSSL read the password up to its terminating zero. A file without a
    // MAC skips this test, and its password is tried only by the parsing below.
    if (PKCS12_mac_present(p12.get()) && !PKCS12_verify_mac(p12.get(), pass.c_str(), -1)) {
        wipe(pass);
        pass = utf8ToCp1250(password);
        // When the conversion changes nothing, as with a plain ASCII password, a second check
        // would only repeat the first.
        if (pass == password || !PKCS12_verify_mac(p12.get(), pass.c_str(), -1)) {
            wipe(pass);
            return false;
        }
    }
    STACK_OF(X509)* chain = nullptr;
    bool ok = PKCS12_parse(p12.get(), pass.c_str(), &out.key, &out.certificate, &chain) == 1;
    if (!ok) {
        ERR_clear_error();
        // Any failed parse gets one more try with the legacy provider, whatever its cause. When
        // the MAC has already refused the password, this point is not reached and the provider
        // stays unloaded.
        loadLegacyProvider();
        ok = PKCS12_parse(p12.get(), pass.c_str(), &out.key, &out.certificate, &chain) == 1;
    }
    wipe(pass);
    // Further certificates in the file are not used; only the one belonging to the key is kept.
    sk_X509_pop_free(chain, X509_free);
    ERR_clear_error();
    // Parsing can succeed on a file that lacks a key or a certificate, so both are tested, and
    // then that they form a pair.
    if (ok && out.key && out.certificate && X509_check_private_key(out.certificate, out.key) == 1)
        return true;
    EVP_PKEY_free(out.key);
    X509_free(out.certificate);
    out = {};
    return false;
}

// Accepts PEM, known by its marker, or else DER. The caller frees the result, which is null when
// the bytes cannot be read; of several PEM certificates only the first is returned.
X509* readCertificate(std::string_view bytes) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio) return nullptr;
    if (bytes.find("-BEGIN CERTIFICATE-") != std::string_view::npos)
        return PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    return d2i_X509_bio(bio.get(), nullptr);
}

// The ASN.1 type, not the length of the text, decides whether the year has two digits or four.
LocalDateTime fromAsn1(const ASN1_TIME* time) {
    const int type = ASN1_STRING_type(time);
    const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                                static_cast<size_t>(ASN1_STRING_length(time)));
    if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME)
        throw EEETSignerException("Invalid ASN1 date format.");
    return asn1TimeToDateTime(text, type == V_ASN1_GENERALIZEDTIME);
}

std::string commonName(X509* certificate) {
    const std::vector<std::string> names = subjectEntries(certificate, NID_commonName);
    return names.empty() ? std::string() : names.front();
}

// Writes the serial's bytes, highest first, as lower-case hex pairs: 4660 (0x1234) gives "12:34".
// Zero has no bytes and gives an empty text.
std::string serialNumber(X509* certificate) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
    if (!bn) return {};
    std::string bytes(static_cast<size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    std::string out;
    for (const unsigned char b : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", b);
        if (!out.empty()) out += ':';
        out += pair;
    }
    return out;
}

// Reads a two-digit number and throws if either digit is missing. Where the digits are optional,
// digitPairAt has to be asked first.
int pair(std::string_view text, size_t pos) {
    if (pos + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])) ||
        !std::isdigit(static_cast<unsigned char>(text[pos + 1])))
        throw EEETSignerException("Invalid ASN1 date format (invalid char).");
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

bool digitPairAt(std::string_view text, size_t pos) {
    return pos + 2 <= text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
           std::isdigit(static_cast<unsigned char>(text[pos + 1]));
}

// The installation names its trusted certificates itself, so what they say of themselves needs no
// check: the EET playground's CA marks its key identifier critical, which OpenSSL does not know to
// handle. Every certificate below them is checked in full.
int acceptTrustedAnchors(int ok, X509_STORE_CTX* ctx) {
    // Only this one error can be overruled; with any other, OpenSSL's own verdict is passed back
    // unchanged.
    if (ok || X509_STORE_CTX_get_error(ctx) != X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION) return ok;
    X509* current = X509_STORE_CTX_get_current_cert(ctx);
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(X509_STORE_CTX_get0_store(ctx));
    for (int i = 0; current && i < sk_X509_OBJECT_num(objects); ++i) {
        // A store can also hold revocation lists, for which this returns null. The objects are
        // borrowed from the store and must not be freed here.
        X509* trusted = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        // Returning 1 lets the verification go on. It takes an exact match with a stored
        // certificate, so the same extension in a certificate that is not in the store still
        // fails.
        if (trusted && X509_cmp(trusted, current) == 0) return 1;
    }
    return ok;
}

} // namespace

// The parameter what opens the error message, so the user can tell which kind of certificate file
// was refused.
std::string readCertificateFile(const std::filesystem::path& file, const std::string& what) {
    ReadRefusal why = ReadRefusal::Unreadable;
    if (auto bytes = readLimitedFile(file, kMostCertificateBytes, &why)) return std::move(*bytes);
    throw EEETSignerException(what + " " + file.string() + " nelze použít: " + readRefusalText(why) + ".");
}

std::vector<std::string> subjectEntries(X509* certificate, int nid) {
    std::vector<std::string> out;
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // The search resumes after the index it is given: -1 starts at the first entry, and a negative
    // result ends the loop. A subject may carry the same attribute several times, and the order is
    // kept.
    for (int i = X509_NAME_get_index_by_NID(subject, nid, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, nid, i)) {
        unsigned char* utf8 = nullptr;
        const int length =
            ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
        // An entry that cannot be turned into UTF-8 is left out, and no buffer has to be freed for
        // it.
        if (length < 0) continue;
        out.emplace_back(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
        OPENSSL_free(utf8);
    }
    return out;
}

// --- trusted certificates ---

TrustedCertificates::TrustedCertificates() : m_store(X509_STORE_new()) {}

TrustedCertificates::~TrustedCertificates() {
    X509_STORE_free(m_store);
}

// A PEM text may hold several certificates, and each one is added; DER holds one. It is enough
// that one of them is accepted, otherwise this throws and m_count stays as it was.
void TrustedCertificates::add(std::string_view bytes) {
    int added = 0;
    if (bytes.find("-BEGIN CERTIFICATE-") != std::string_view::npos) {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        while (X509* certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr) {
            if (X509_STORE_add_cert(m_store, certificate) == 1) ++added;
            // The store holds its own reference to a certificate it accepts, so this one is
            // released in either case.
            X509_free(certificate);
        }
    } else if (X509* certificate = readCertificate(bytes)) {
        if (X509_STORE_add_cert(m_store, certificate) == 1) ++added;
        X509_free(certificate);
    }
    // The PEM loop ends by failing to find another certificate, which leaves an error queued; it
    // must not show up in a later OpenSSL call.
    ERR_clear_error();
    if (added == 0) throw EEETSignerException(kBadTrusted);
    m_count += added;
}

// Swaps in an empty store, since certificates are not taken out one by one. m_partialChains is a
// setting and survives.
void TrustedCertificates::clear() {
    X509_STORE_free(m_store);
    m_store = X509_STORE_new();
    m_count = 0;
}

bool TrustedCertificates::verifies(X509* certificate, std::optional<int64_t> atUtc, std::string* why) const {
    if (!certificate || m_count == 0) {
        if (why) *why = "žádný důvěryhodný certifikát";
        return false;
    }
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    // The last argument is the list of helper certificates, and none is given: every issuer needed
    // for the chain has to be in m_store.
    if (!ctx || X509_STORE_CTX_init(ctx.get(), m_store, certificate, nullptr) != 1) return false;
    // Without a given time the validity dates are compared with the present.
    if (atUtc) X509_STORE_CTX_set_time(ctx.get(), 0, static_cast<time_t>(*atUtc));
    // With this flag a chain may end at a stored certificate that is not self-signed, so an
    // intermediate one can serve as the anchor.
    if (m_partialChains) X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_STORE_CTX_set_verify_cb(ctx.get(), &acceptTrustedAnchors);
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    if (!ok && why) *why = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    ERR_clear_error();
    return ok;
}

// --- signer ---

// XML security (and OpenSSL's configuration with it) starts at the first signature or check, not with
// the program; only the parser is set up here, on the thread that makes the signer, before any
// background send can be the first to use it.
TEETSigner::TEETSigner() {
    xmlInitParser();
}

TEETSigner::~TEETSigner() {
    deactivate();
    forgetSecrets();
}

// Asking for the present state does nothing, so a repeated setActive(true) does not fail for want
// of inputs that the first activation wiped.
void TEETSigner::setActive(bool active) {
    if (active == m_active) return;
    if (active)
        activate();
    else
        deactivate();
}

void TEETSigner::checkActive() const {
    if (!m_active) throw EEETSignerException(kInactive);
}

void TEETSigner::checkInactive() const {
    if (m_active) throw EEETSignerException("Signer je aktivní: certifikáty nelze měnit.");
}

// Drops the inputs of activation only; the parsed key, certificate and trusted store are not
// touched. The trusted list goes too, so it has to be filled again before the next activation.
void TEETSigner::forgetSecrets() {
    wipe(m_password);
    wipe(m_pfx);
    m_trustedList.clear();
}

// Affects only certificates waiting for activation; those already in m_trusted stay in use.
void TEETSigner::ClearVerifyCert() {
    m_trustedList.clear();
}

void TEETSigner::LoadPFXCertFromFile(const std::filesystem::path& file, const std::string& password) {
    checkInactive();
    if (password.empty()) throw EEETSignerException(kNoPassword);
    std::string bytes = readCertificateFile(file, "Certifikát pokladny");
    LoadPFXCertFromStream(bytes, password);
    wipe(bytes);
}

// Nothing is parsed here, so a damaged file or a wrong password shows only at activation. The old
// values are wiped before they are replaced, as assigning alone could leave parts of them in
// memory.
void TEETSigner::LoadPFXCertFromStream(std::string_view bytes, const std::string& password) {
    checkInactive();
    if (password.empty()) throw EEETSignerException(kNoPassword);
    wipe(m_pfx);
    m_pfx.assign(bytes);
    wipe(m_password);
    m_password = password;
}

int TEETSigner::AddTrustedCertFromFileName(const std::filesystem::path& file) {
    return AddTrustedCertFromStream(readCertificateFile(file, "Důvěryhodný certifikát"));
}

// Returns the certificate's position in the waiting list, starting at 0. The bytes are not
// examined until activate adds them to the store.
int TEETSigner::AddTrustedCertFromStream(std::string_view bytes) {
    checkInactive();
    m_trustedList.emplace_back(bytes);
    return static_cast<int>(m_trustedList.size()) - 1;
}

void TEETSigner::activate() {
    try {
        if (m_password.empty()) throw EEETSignerException(kNoPassword);
        if (m_pfx.empty()) throw EEETSignerException(kBadPfx);
        m_keyInfo = {};
        ParsedPfx parsed;
        if (!parsePfx(m_pfx, m_password, parsed)) throw EEETSignerException(kBadPfx);
        // The members take ownership at once, so that deactivate in the handler below frees both
        // if a later step throws.
        m_key = parsed.key;
        m_certificate = parsed.certificate;
        // The service takes RSA signatures of 2048 bits and more only; any other key would make every
        // sale's codes fail later.
        if (EVP_PKEY_get_base_id(m_key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(m_key) < 2048)
            throw EEETSignerException("Certifikát pokladny nemá klíč RSA o délce nejméně 2048 bitů, jaký EET "
                                      "vyžaduje.");
        m_trusted.clear();
        for (const auto& bytes : m_trustedList) {
            try {
                m_trusted.add(bytes);
            } catch (const EEETSignerException&) {
                m_verifyCertIncluded = false;
                throw;
            }
        }
        if (!m_trustedList.empty()) m_verifyCertIncluded = true;
        m_active = true;
        // A malformed validity date throws here. The handler then makes the signer inactive again,
        // although m_active has just been set.
        readKeyInfo();
    } catch (...) {
        // This also wipes the password, the certificate bytes and the trusted list, so after a
        // failed activation all of them must be loaded again before another try.
        deactivate();
        m_verifyCertIncluded = false;
        throw;
    }
    forgetSecrets();
}

// Works in any state, also half-way through a failed activation: freeing a null pointer does
// nothing, and the pointers are reset so that a second call frees nothing twice. m_keyInfo is left
// as it was.
void TEETSigner::deactivate() {
    EVP_PKEY_free(m_key);
    X509_free(m_certificate);
    m_key = nullptr;
    m_certificate = nullptr;
    m_trusted.clear();
    forgetSecrets();
    m_active = false;
}

// Needs m_certificate to be set. A subject without a common name gives an empty Subject and is no
// error.
void TEETSigner::readKeyInfo() {
    m_keyInfo.Name = "p";
    m_keyInfo.Subject = commonName(m_certificate);
    m_keyInfo.SerialNumber = serialNumber(m_certificate);
    m_keyInfo.notValidBefore = fromAsn1(X509_get0_notBefore(m_certificate));
    m_keyInfo.notValidAfter = fromAsn1(X509_get0_notAfter(m_certificate));
}

std::string TEETSigner::GetRawCertDataAsBase64String() const {
    checkActive();
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, so it has to be released with
    // OPENSSL_free.
    const int length = i2d_X509(m_certificate, &der);
    if (length <= 0) throw EEETSignerException("Chyba při získávání dat certikátu, funkce : i2d_X509");
    std::string out =
        base64Encode(std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(length)));
    OPENSSL_free(der);
    return out;
}

// Signs the SHA-256 digest of s and returns the raw signature bytes, not text. EVP_DigestSign runs
// twice: with no buffer it only tells the size needed, and the second call signs.
std::string TEETSigner::SignString(std::string_view s) const {
    checkActive();
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t size = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(s.data()),
                       s.size()) != 1) {
        ERR_clear_error();
        throw EEETSignerException("Nepodarilo se inicializovat trasformaci kontextu");
    }
    std::string signature(size, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(s.data()), s.size()) != 1) {
        ERR_clear_error();
        throw EEETSignerException("Chyba při podepisování, funkce: EVP_DigestSign");
    }
    // The first call reports an upper limit; the second sets size to the length really written.
    signature.resize(size);
    if (signature.size() != kSignatureSize)
        throw EEETSignerException("Chyba při podepisování, funkce: TransCtx.result.size <> SIGSIZE");
    return signature;
}

void TEETSigner::signDocument(xmlDoc* doc) const {
    checkActive();
    signEnvelope(doc, m_key);
}

// The caller's text is replaced only after signing and serialising are done, so an exception
// leaves it as it was. Failures come as exceptions, and true is the only result.
bool TEETSigner::SignXML(std::string& xml) const {
    checkActive();
    if (xml.empty()) throw EEETSignerException("XML data jsou prázdná");
    XmlDocument doc = parseUntrustedXml(xml);
    if (!doc) throw EEETSignerException("Assertion failure (u_EETSigner)");
    signEnvelope(doc.get(), m_key);
    xml = serializeXml(doc.get());
    return true;
}

// Text that is not XML throws, while XML without a SOAP body gives false, the same as a signature
// that does not hold. The body node belongs to doc and is not freed separately.
bool TEETSigner::VerifyXML(std::string_view xml) const {
    checkActive();
    XmlDocument doc = parseUntrustedXml(xml);
    if (!doc) throw EEETXMLException("Přijmutá odpoveď není XML");
    xmlNode* body = soapBody(doc.get());
    return body && verifyEnvelope(doc.get(), body, m_trusted, verificationTime);
}

// --- control codes, encodings, dates ---

namespace {
// The 20 digest bytes become five groups of eight upper-case hex digits joined by hyphens, 44
// characters in all.
std::string groupedSha1(std::string_view bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string out;
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) {
        if (i > 0 && i % 4 == 0) out += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        out += hex;
    }
    return out;
}
} // namespace

// Both codes come from one signature. The second hashes its raw bytes, not the base64 text, which
// is why bkpOfPkp decodes first and so arrives at the same code.
ControlCodes computeControlCodes(const TEETSigner& signer, const std::string& plaintext) {
    const std::string signature = signer.SignString(plaintext);
    return {base64Encode(signature), groupedSha1(signature)};
}

// A text that base64Decode refuses gives an empty result, not an exception.
std::string bkpOfPkp(std::string_view pkp) {
    const auto bytes = base64Decode(pkp);
    return bytes ? groupedSha1(*bytes) : std::string();
}

// The fields are returned as the text has them: a zone after the time is neither read nor applied,
// so a time written in UTC stays in UTC.
LocalDateTime asn1TimeToDateTime(std::string_view full, bool generalized) {
    const std::string_view text = full.substr(0, 31);
    LocalDateTime t;
    size_t pos = 0;
    if (generalized) {
        if (text.size() < 12) throw EEETSignerException("Invalid ASN1 generic date format (too short).");
        t.year = pair(text, 0) * 100 + pair(text, 2);
        pos = 4;
    } else {
        if (text.size() < 10) throw EEETSignerException("Invalid ASN1 UTC date format (too short).");
        const int yy = pair(text, 0);
        // Two-digit years split at 50: 49 means 2049 and 50 means 1950.
        t.year = yy < 50 ? 2000 + yy : 1900 + yy;
        pos = 2;
    }
    t.month = pair(text, pos);
    t.day = pair(text, pos + 2);
    t.hour = pair(text, pos + 4);
    t.minute = pair(text, pos + 6);
    // Seconds may be missing: "1612010905Z" gives 09:05:00.
    t.second = digitPairAt(text, pos + 8) ? pair(text, pos + 8) : 0;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        throw EEETSignerException("Invalid ASN1 date format (invalid date).");
    return t;
}

} // namespace valmorka
