#pragma once

#include "eet/eet_messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace valmorka {

class EetInterface;
class TEETSigner;
class TrustedCertificates;

// Starts the XML and XML security libraries once for the process; EEETSignerException when they cannot
// be used.
void startXmlSecurity();

// The signed SOAP message of a request: the WS-Security header with the taxpayer's certificate as
// the binary security token and the signature of the body (exclusive canonicalisation, RSA-SHA256,
// one reference to the body), the request in the body. UTF-8 with an XML declaration. Version 3 as
// it always was (reference "#id-TheBody"); 4.1 laid out as the service's own samples are (prefixes
// soapenv and v4 on the envelope, their inclusive prefix lists, identifiers made from the message's
// uuid, no mustUnderstand).
std::string buildSignedRequest(const TEETSigner& signer, const EetInterface& eet, const EetRequest& request);

// Fills the first ds:Signature of the document; its reference names the SOAP body by the body's Id.
void signEnvelope(xmlDoc* doc, EVP_PKEY* key);

// The one SOAP 1.1 Body that is a child of the root Envelope, or null.
xmlNode* soapBody(xmlDoc* doc);

// The faultstring of a SOAP fault in the body ("SOAP fault" when it has none), or empty when the body
// holds no fault.
std::string soapFaultText(xmlNode* body);

// True only when the document carries a signature whose single reference covers exactly `body` (the
// SOAP body read afterwards, so that no other element can stand in for it), whose digest and
// signature check with the certificate it names (the binary security token or an X509Certificate of
// its key information), and that certificate chains to `trusted` at `atUtc` (now when unset), may
// sign (its key usage, when it states one, has digitalSignature) and, when `organisation` is given,
// names exactly that organisation (O) in its subject. `why` gets the
// reason when not. Only same-document references and the usual algorithms are accepted.
bool verifyEnvelope(xmlDoc* doc, xmlNode* body, const TrustedCertificates& trusted,
                    std::optional<int64_t> atUtc, std::string* why = nullptr,
                    std::string_view organisation = {});

// The organisation (O) of a certificate's subject; empty when it names none or more than one.
std::string subjectOrganisation(X509* certificate);

} // namespace valmorka
