#pragma once

#include "store/date_time.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;
typedef struct _xmlDoc xmlDoc;

namespace valmorka {

// Certificates the service's signing certificate must chain to (the root and the intermediate of
// Cert\). Read-only once filled; may be used from any thread.
class TrustedCertificates {
public:
    TrustedCertificates();
    ~TrustedCertificates();
    TrustedCertificates(const TrustedCertificates&) = delete;
    TrustedCertificates& operator=(const TrustedCertificates&) = delete;

    // One certificate, DER; or PEM when the bytes hold "-BEGIN CERTIFICATE-", then every certificate
    // they hold (a file with the issuing CA and its root). EEETSignerException "Chyba při verifikaci
    // certifikátu" when none can be read.
    void add(std::string_view bytes);
    // A trusted certificate that is not self-signed ends a chain too: a pinned certificate.
    void allowPartialChains() { m_partialChains = true; }
    void clear();
    bool empty() const { return m_count == 0; }
    // True when `certificate` chains to a trusted root at the moment `atUtc` (seconds since 1970,
    // UTC; now when unset). `why` gets OpenSSL's reason when it does not.
    bool verifies(X509* certificate, std::optional<int64_t> atUtc, std::string* why = nullptr) const;

private:
    X509_STORE* m_store;
    int m_count = 0;
    bool m_partialChains = false;
};

// Facts about the taxpayer's certificate.
struct TEETSignerKeyInfo {
    std::string Name;             // "p", the key's name
    std::string Subject;          // common name of the subject
    std::string SerialNumber;     // lower-case hex pairs joined by ":"
    LocalDateTime notValidBefore; // as written in the certificate
    LocalDateTime notValidAfter;
};

// The taxpayer's key and certificate from a PKCS#12 file, and the trusted certificates of the service.
// Inactive, it collects the PKCS#12 bytes, their password and the trusted certificates; activation
// loads them and forgets the secrets; active, it signs and verifies. Every failure is an
// EEETSignerException with a Czech message. The password is never logged and the PKCS#12 bytes are
// never written anywhere; both are wiped from memory when they are let go.
class TEETSigner {
public:
    TEETSigner();
    ~TEETSigner();
    TEETSigner(const TEETSigner&) = delete;
    TEETSigner& operator=(const TEETSigner&) = delete;

    bool Active() const { return m_active; }
    void setActive(bool active);
    bool VerifyCertIncluded() const { return m_verifyCertIncluded; }
    const TEETSignerKeyInfo& PrivKeyInfo() const { return m_keyInfo; }

    void ClearVerifyCert();
    void LoadPFXCertFromFile(const std::filesystem::path& file, const std::string& password);
    void LoadPFXCertFromStream(std::string_view bytes, const std::string& password);
    int AddTrustedCertFromFileName(const std::filesystem::path& file);
    int AddTrustedCertFromStream(std::string_view bytes);

    // The taxpayer's certificate, DER in Base64 on one line.
    std::string GetRawCertDataAsBase64String() const;
    // RSA-SHA256 (PKCS #1 v1.5) signature of the bytes of `s`: 256 bytes.
    std::string SignString(std::string_view s) const;
    // Fills the first ds:Signature of the document (a template whose one reference names the SOAP
    // body by its Id) with the digest and the signature.
    void signDocument(xmlDoc* doc) const;
    // The same on serialised XML: parsed, signed and written back.
    bool SignXML(std::string& xml) const;
    // True when the SOAP answer's body carries a valid signature by a certificate that chains to the
    // trusted certificates; EEETXMLException "Přijmutá odpoveď není XML" for bytes that are not XML.
    bool VerifyXML(std::string_view xml) const;

    const TrustedCertificates& trusted() const { return m_trusted; }
    // The moment at which the service's certificate must be valid (UTC seconds); now when unset.
    std::optional<int64_t> verificationTime;

private:
    void activate();
    void deactivate();
    void forgetSecrets();
    void checkActive() const;
    void checkInactive() const;
    void readKeyInfo();

    bool m_active = false;
    bool m_verifyCertIncluded = false;
    std::string m_password;
    std::string m_pfx;
    std::vector<std::string> m_trustedList;
    EVP_PKEY* m_key = nullptr;
    X509* m_certificate = nullptr;
    TrustedCertificates m_trusted;
    TEETSignerKeyInfo m_keyInfo;
};

// PKP (Base64 of the signature of `plaintext`, 344 characters) and BKP (SHA-1 of the signature as five
// groups of eight upper-case hex digits).
struct ControlCodes {
    std::string pkp;
    std::string bkp;
};
ControlCodes computeControlCodes(const TEETSigner& signer, const std::string& plaintext);
// BKP of a PKP: SHA-1 of its decoded bytes, grouped; empty when `pkp` is not Base64.
std::string bkpOfPkp(std::string_view pkp);

// The bytes of a certificate file (`what` names it for the operator: "Certifikát pokladny",
// "TrustedCertFile"). A file that is no regular file (a directory, a FIFO, a device), larger than any
// certificate (1 MB) or unreadable is an EEETSignerException naming the file and the reason; nothing
// ever waits on it.
std::string readCertificateFile(const std::filesystem::path& file, const std::string& what);

// The texts (UTF-8) of the subject's entries of that kind (an OpenSSL NID), in their order.
std::vector<std::string> subjectEntries(X509* certificate, int nid);

// An ASN.1 time as written (no zone conversion); EEETSignerException for a text that is not one.
LocalDateTime asn1TimeToDateTime(std::string_view text, bool generalized);

} // namespace valmorka
