/*
 * Builds signed SOAP requests and verifies signed answers on libxml2 trees, with xmlsec and
 * OpenSSL doing the cryptography. A request grows in a fixed order: envelope, security header with
 * an unfilled signature template, body, and signing last, since the digest covers the finished
 * body. For an answer, soapBody picks the body node, and that same node has to be handed to
 * verifyEnvelope, which ties the signature to it. Signing and verifying both begin with
 * startXmlSecurity, so callers need no separate initialisation.
 */
#include "eet/soap_envelope.h"

#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/eet_signer.h"
#include "eet/xml_document.h"
#include "store/base64.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace valmorka {

namespace {

constexpr const char* kSoap = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kWsse =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr const char* kWsu =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr const char* kDs = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kExcC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr const char* kBase64Binary =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
constexpr const char* kX509v3 =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
constexpr const char* kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr const char* kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr const char* kAssertion = "Assertion failure (u_EETSigner)";

// Destroying the context also destroys the key stored in its signKey, so signEnvelope and
// verifyEnvelope do not free that key themselves.
struct DSigCtxFree {
    void operator()(xmlSecDSigCtx* ctx) const { xmlSecDSigCtxDestroy(ctx); }
};
using DSigCtx = std::unique_ptr<xmlSecDSigCtx, DSigCtxFree>;

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Null reads as an empty string, so names, values and URIs that libxml2 or xmlsec leave unset can
// be compared directly.
std::string text(const xmlChar* value) {
    return value ? reinterpret_cast<const char*>(value) : "";
}

// The attribute whose local name is "Id", whatever its prefix.
xmlAttr* idAttribute(xmlNode* node) {
    // A null node gives null, which lets callers pass on the result of a failed lookup. libxml2
    // keeps the prefix apart from the name, so "wsu:Id" and "Id" both match, while "ID" does not.
    for (xmlAttr* a = node ? node->properties : nullptr; a; a = a->next) {
        if (text(a->name) == "Id") return a;
    }
    return nullptr;
}

void silentErrors(const char*, int, const char*, const char*, const char*, int, const char*) {}

void setAlgorithm(xmlNode* node, const char* algorithm) {
    xmlNewProp(node, x("Algorithm"), x(algorithm));
}

// A namespace can only be declared on a node that exists, so the child is created first,
// inheriting its parent's namespace, and is then moved to "ec". Exclusive canonicalisation leaves
// out declarations that are not visibly used; the prefixes listed here are written out all the
// same, so the list affects the signed bytes.
xmlNode* inclusiveNamespaces(xmlNode* parent, const char* prefixList) {
    xmlNode* n = xmlNewChild(parent, nullptr, x("InclusiveNamespaces"), nullptr);
    xmlSetNs(n, xmlNewNs(n, x(kExcC14n), x("ec")));
    xmlNewProp(n, x("PrefixList"), x(prefixList));
    return n;
}

// xmlNodeListGetString returns a buffer the caller must free, or null for an attribute without
// content; both a null attribute and an empty one end up as an empty string.
std::string valueOf(xmlAttr* attr) {
    if (!attr) return {};
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    std::string out = text(value);
    xmlFree(value);
    return out;
}

// Depth-first search in document order. An element of another kind with the same Id is passed over
// rather than ending the search.
xmlNode* tokenWithId(xmlNode* node, const std::string& id) {
    if (isElement(node, kWsse, "BinarySecurityToken") && idAttribute(node) &&
        valueOf(idAttribute(node)) == id)
        return node;
    for (xmlNode* child = firstElement(node); child; child = nextElement(child)) {
        if (xmlNode* found = tokenWithId(child, id)) return found;
    }
    return nullptr;
}

// The certificate the signature names: the security token its key information refers to, else the
// first security token, else an X509Certificate of its key information.
X509* signingCertificate(xmlNode* root, xmlNode* signature) {
    // onlyChild gives null when there are two KeyInfo elements, and the lookups below accept null,
    // so that case falls through to the first security token.
    xmlNode* keyInfo = onlyChild(signature, kDs, "KeyInfo");
    xmlNode* token = nullptr;
    if (xmlNode* link =
            findElement(findElement(keyInfo, kWsse, "SecurityTokenReference"), kWsse, "Reference")) {
        // "#X509-1" searches for the token whose Id is "X509-1". A reference of another form, or
        // one that matches no token, leaves the choice to the fallbacks below.
        const std::string uri = attribute(link, "URI");
        if (uri.starts_with("#")) token = tokenWithId(root, uri.substr(1));
    }
    if (!token) token = findElement(root, kWsse, "BinarySecurityToken");
    if (!token) token = findElement(findElement(keyInfo, kDs, "X509Data"), kDs, "X509Certificate");
    if (!token) return nullptr;
    // Base64 in XML may be broken into lines.
    std::string text = textContent(token);
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    const auto der = base64Decode(text);
    if (!der) return nullptr;
    // d2i_X509 advances the pointer it is given, hence the separate variable. The caller owns the
    // returned certificate, which is null when the bytes do not decode; the error queue is emptied
    // so that a failed decode is not taken for the error of a later OpenSSL call.
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
    ERR_clear_error();
    return certificate;
}

// Takes ownership of `data` whatever happens: on success the key holds it, on failure it is
// destroyed here. Null passes through, so a failed key conversion can be nested in the call and is
// noticed by testing the result.
xmlSecKeyPtr keyOf(xmlSecKeyDataPtr data) {
    if (!data) return nullptr;
    xmlSecKeyPtr key = xmlSecKeyCreate();
    if (!key || xmlSecKeySetValue(key, data) < 0) {
        xmlSecKeyDataDestroy(data);
        if (key) xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

} // namespace

void startXmlSecurity() {
    static std::once_flag once;
    // The reason is stored instead of being thrown inside call_once, because an exception there
    // would make the next call run the initialisation again. This way a failure is permanent and
    // each later call reports the same one.
    static std::string failure;
    std::call_once(once, [] {
        xmlInitParser();
        // Zero turns off line breaks in the Base64 that xmlsec writes, so the digest and signature
        // values stay on one line.
        xmlSecBase64SetDefaultLineSize(0);
        if (xmlSecInit() < 0) {
            failure = "Chyba při inicializaci xmlsec";
        } else if (xmlSecCheckVersionExt(1, 2, 18, xmlSecCheckVersionABICompatible) != 1) {
            failure = "Neplatná verze knihovny xmlsec.dll.";
        } else if (xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
            failure = "Chyba při inicializaci xmlsec";
        }
        // Failures reach the caller as exceptions and results; nothing is printed.
        xmlSecErrorsSetCallback(&silentErrors);
    });
    if (!failure.empty()) throw EEETSignerException(failure);
}

namespace {

// Where the two interfaces' messages differ in their signature: identifiers and inclusive prefixes.
struct SignatureLayout {
    std::string tokenId;
    std::string signatureId;
    std::string keyInfoId;
    std::string tokenReferenceId;
    // Includes the leading "#", unlike tokenId, to which appendSignatureTemplate adds it for the
    // link in the key information.
    std::string bodyUri;
    // Space-separated prefixes: the first list belongs to the canonicalisation of SignedInfo, the
    // second to that of the body.
    const char* signedInfoPrefixes;
    const char* bodyPrefixes;
    bool wsuOnTokenReference; // declared there again (version 3) rather than taken from Security
};

// The binary security token and the template of the signature, appended to `security`.
void appendSignatureTemplate(xmlNode* security, xmlNs* wsse, xmlNs* wsu, const std::string& certificate,
                             const SignatureLayout& l) {
    xmlNode* token = xmlNewTextChild(security, wsse, x("BinarySecurityToken"), x(certificate.c_str()));
    xmlNewProp(token, x("EncodingType"), x(kBase64Binary));
    xmlNewProp(token, x("ValueType"), x(kX509v3));
    xmlNewNsProp(token, wsu, x("Id"), x(l.tokenId.c_str()));

    // With a null namespace xmlNewChild takes over the parent's, here wsse, so the element is
    // moved to ds once that prefix has been declared on it.
    xmlNode* signature = xmlNewChild(security, nullptr, x("Signature"), nullptr);
    xmlNs* ds = xmlNewNs(signature, x(kDs), x("ds"));
    xmlSetNs(signature, ds);
    xmlNewProp(signature, x("Id"), x(l.signatureId.c_str()));
    // xmlsec reads these children in the order the XML signature schema fixes: canonicalisation,
    // signature method, references. Inside the reference, transforms come before the digest method
    // and value.
    xmlNode* signedInfo = xmlNewChild(signature, ds, x("SignedInfo"), nullptr);
    xmlNode* c14n = xmlNewChild(signedInfo, ds, x("CanonicalizationMethod"), nullptr);
    setAlgorithm(c14n, kExcC14n);
    inclusiveNamespaces(c14n, l.signedInfoPrefixes);
    setAlgorithm(xmlNewChild(signedInfo, ds, x("SignatureMethod"), nullptr), kRsaSha256);
    xmlNode* reference = xmlNewChild(signedInfo, ds, x("Reference"), nullptr);
    xmlNewProp(reference, x("URI"), x(l.bodyUri.c_str()));
    xmlNode* transform =
        xmlNewChild(xmlNewChild(reference, ds, x("Transforms"), nullptr), ds, x("Transform"), nullptr);
    setAlgorithm(transform, kExcC14n);
    inclusiveNamespaces(transform, l.bodyPrefixes);
    setAlgorithm(xmlNewChild(reference, ds, x("DigestMethod"), nullptr), kSha256);
    // DigestValue and SignatureValue stay empty; signing fills them in place.
    xmlNewChild(reference, ds, x("DigestValue"), nullptr);
    xmlNewChild(signature, ds, x("SignatureValue"), nullptr);
    xmlNode* keyInfo = xmlNewChild(signature, ds, x("KeyInfo"), nullptr);
    xmlNewProp(keyInfo, x("Id"), x(l.keyInfoId.c_str()));
    xmlNode* tokenReference = xmlNewChild(keyInfo, wsse, x("SecurityTokenReference"), nullptr);
    // Either way the Id is in the same namespace; only the place of the declaration differs.
    // KeyInfo lies outside both the body and SignedInfo, so this choice does not change the digest
    // or the signature.
    xmlNs* wsuOfReference = l.wsuOnTokenReference ? xmlNewNs(tokenReference, x(kWsu), x("wsu")) : wsu;
    xmlNewNsProp(tokenReference, wsuOfReference, x("Id"), x(l.tokenReferenceId.c_str()));
    xmlNode* tokenLink = xmlNewChild(tokenReference, wsse, x("Reference"), nullptr);
    xmlNewProp(tokenLink, x("URI"), x(("#" + l.tokenId).c_str()));
    xmlNewProp(tokenLink, x("ValueType"), x(kX509v3));
}

// The layout of the service's interface 4.1 samples.
std::string buildSignedRequestV4(const TEETSigner& signer, const EetInterface& eet,
                                 const EetRequest& request) {
    // The uuid loses its hyphens and gets a different prefix for each use: "ab12-cd34" gives the
    // body Id "id-ab12cd34" and the token Id "X509-ab12cd34". The prefix also keeps an identifier
    // from starting with a digit, which XML does not allow for IDs.
    std::string id = headerOf(request).uuid_zpravy;
    std::erase(id, '-');
    const std::string bodyId = "id-" + id;

    XmlDocument doc(xmlNewDoc(x("1.0")));
    xmlNode* envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNs* soap = xmlNewNs(envelope, x(kSoap), x("soapenv"));
    xmlSetNs(envelope, soap);
    // Both prefix lists below name v4, so this declaration becomes part of the canonical bytes of
    // SignedInfo and of the body. Renaming or moving it means changing the lists too.
    xmlNewNs(envelope, x(std::string(eet.namespaceUri()).c_str()), x("v4"));

    xmlNode* header = xmlNewChild(envelope, soap, x("Header"), nullptr);
    xmlNode* security = xmlNewChild(header, nullptr, x("Security"), nullptr);
    xmlNs* wsse = xmlNewNs(security, x(kWsse), x("wsse"));
    xmlSetNs(security, wsse);
    xmlNs* wsu = xmlNewNs(security, x(kWsu), x("wsu"));
    appendSignatureTemplate(
        security, wsse, wsu, signer.GetRawCertDataAsBase64String(),
        {"X509-" + id, "SIG-" + id, "KI-" + id, "STR-" + id, "#" + bodyId, "soapenv v4", "v4", false});

    xmlNode* body = xmlNewChild(envelope, soap, x("Body"), nullptr);
    // The wsu prefix declared on Security is not in scope here, because Body is in another branch
    // of the tree.
    xmlNs* wsuOfBody = xmlNewNs(body, x(kWsu), x("wsu"));
    xmlNewNsProp(body, wsuOfBody, x("Id"), x(bodyId.c_str()));
    eet.writeMessage(body, request);

    // Nothing may touch the body or SignedInfo after this call: any change, even added white
    // space, would invalidate the digest or the signature.
    signer.signDocument(doc.get());
    return serializeXml(doc.get());
}

} // namespace

// Every version other than V4 takes the path below, with fixed identifiers instead of ones derived
// from the message.
std::string buildSignedRequest(const TEETSigner& signer, const EetInterface& eet, const EetRequest& request) {
    if (eet.version() == EetVersion::V4) return buildSignedRequestV4(signer, eet, request);
    XmlDocument doc(xmlNewDoc(x("1.0")));
    xmlNode* envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNs* soap = xmlNewNs(envelope, x(kSoap), x("soap"));
    xmlSetNs(envelope, soap);
    xmlNs* wsuOfEnvelope = xmlNewNs(envelope, x(kWsu), x("wsu"));

    xmlNode* header = xmlNewChild(envelope, nullptr, x("Header"), nullptr);
    // SOAP-ENV is bound to the same namespace as soap, so the header is an ordinary SOAP 1.1
    // header under a second prefix; mustUnderstand below uses that prefix too.
    xmlNs* soapEnv = xmlNewNs(header, x(kSoap), x("SOAP-ENV"));
    xmlSetNs(header, soapEnv);
    xmlNode* security = xmlNewChild(header, nullptr, x("Security"), nullptr);
    xmlNs* wsse = xmlNewNs(security, x(kWsse), x("wsse"));
    xmlSetNs(security, wsse);
    xmlNs* wsu = xmlNewNs(security, x(kWsu), x("wsu"));
    xmlNewNsProp(security, soapEnv, x("mustUnderstand"), x("1"));
    // The body's prefix list is empty, so its digest takes in just the namespaces it visibly uses,
    // while SignedInfo also carries the soap declaration.
    appendSignatureTemplate(security, wsse, wsu, signer.GetRawCertDataAsBase64String(),
                            {"id-TheCert", "id-TheSignature", "TheKeyInfo", "id-TheSecurityTokenReference",
                             "#id-TheBody", "soap", "", true});

    xmlNode* body = xmlNewChild(envelope, soap, x("Body"), nullptr);
    xmlNewNsProp(body, wsuOfEnvelope, x("Id"), x("id-TheBody"));
    eet.writeMessage(body, request);

    signer.signDocument(doc.get());
    return serializeXml(doc.get());
}

// Needs a document that already holds a signature template and a SOAP body with an Id. Each
// missing part and each cryptographic failure raises the same EEETSignerException.
void signEnvelope(xmlDoc* doc, EVP_PKEY* key) {
    startXmlSecurity();
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* signature = findElement(root, kDs, "Signature");
    xmlNode* body = findElement(root, kSoap, "Body");
    xmlAttr* id = idAttribute(body);
    if (!signature || !body || !id) throw EEETSignerException(kAssertion);
    const std::string value = valueOf(id);
    // Without a DTD, libxml2 does not know that this attribute is an identifier, and xmlsec could
    // not resolve "#id-TheBody". Registering it makes the reference find the body; an Id that is
    // already registered is not added again.
    if (!value.empty() && !xmlGetID(doc, x(value.c_str()))) xmlAddID(nullptr, doc, x(value.c_str()), id);

    DSigCtx ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) throw EEETSignerException(kAssertion);
    ctx->keyInfoWriteCtx.base64LineSize = 0;
    // The duplicate gives the context its own hold on the key. Without it, destroying the context
    // would release the key the caller still owns.
    ctx->signKey = keyOf(xmlSecOpenSSLEvpKeyAdopt(xmlSecOpenSSLEvpKeyDup(key)));
    if (!ctx->signKey || xmlSecDSigCtxSign(ctx.get(), signature) < 0) {
        ERR_clear_error();
        throw EEETSignerException(kAssertion);
    }
}

// Two Body children give null, as onlyChild refuses duplicates, so an answer cannot offer one body
// for the check and another for reading.
xmlNode* soapBody(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!isElement(root, kSoap, "Envelope")) return nullptr;
    return onlyChild(root, kSoap, "Body");
}

std::string soapFaultText(xmlNode* body) {
    xmlNode* fault = onlyChild(body, kSoap, "Fault");
    if (!fault) return {};
    // SOAP 1.1 leaves faultstring without a namespace, hence the empty one here.
    xmlNode* faultString = onlyChild(fault, "", "faultstring");
    const std::string text = faultString ? textContent(faultString) : std::string();
    return text.empty() ? "SOAP fault" : text;
}

std::string subjectOrganisation(X509* certificate) {
    // Two O entries count as none, so a certificate cannot match a required organisation by
    // listing it next to another.
    const std::vector<std::string> organisations = subjectEntries(certificate, NID_organizationName);
    return organisations.size() == 1 ? organisations.front() : std::string();
}

// Refusals return false with a reason; an exception means that the library could not start or the
// context could not be created. Structure is checked first, then the certificate, then the
// signature, and last what the signature covers. A certificate without a key usage extension
// passes the usage test, because OpenSSL then reports all bits as set.
bool verifyEnvelope(xmlDoc* doc, xmlNode* body, const TrustedCertificates& trusted,
                    std::optional<int64_t> atUtc, std::string* why, std::string_view organisation) {
    startXmlSecurity();
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        ERR_clear_error();
        return false;
    };
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* signature = findElement(root, kDs, "Signature");
    if (!signature) return refuse("odpověď není podepsána");
    xmlAttr* id = idAttribute(body);
    if (!id) return refuse("tělo odpovědi nemá Id");
    // Registering the body's Id makes xmlsec resolve "#" plus that value to this very node. If an
    // xml:id elsewhere has the same value, libxml2 registered it while parsing, xmlGetID returns
    // that attribute, and the answer is refused.
    const std::string bodyId = valueOf(id);
    // An Id that something else already holds would make the reference ambiguous.
    if (bodyId.empty() ||
        (!xmlGetID(doc, x(bodyId.c_str())) && !xmlAddID(nullptr, doc, x(bodyId.c_str()), id)) ||
        xmlGetID(doc, x(bodyId.c_str())) != id)
        return refuse("Id těla odpovědi není jednoznačné");

    // The certificate comes out of the answer itself and proves nothing until the chain check has
    // passed; its key is used only after that.
    std::unique_ptr<X509, X509Free> certificate(signingCertificate(root, signature));
    if (!certificate) return refuse("podpis neuvádí certifikát");
    std::string chain;
    if (!trusted.verifies(certificate.get(), atUtc, &chain)) return refuse("certifikát podpisu: " + chain);
    // A certificate its holder may not sign with confirms nothing.
    if (!(X509_get_key_usage(certificate.get()) & KU_DIGITAL_SIGNATURE))
        return refuse("certifikát podpisu není určen k podpisu (keyUsage)");
    // A public CA certifies anyone who asks: only the tax administration's own certificate may confirm.
    if (!organisation.empty() && subjectOrganisation(certificate.get()) != organisation)
        return refuse("certifikát podpisu nepatří organizaci " + std::string(organisation) +
                      " (O=" + subjectOrganisation(certificate.get()) + ")");

    DSigCtx ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) throw EEETSignerException(kAssertion);
    // Limits references to this document, so that verifying never opens a file or a network
    // address named in the answer.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // An empty list would let xmlsec accept every transform it knows. Once something is enabled,
    // only the listed ones pass, so XSLT, XPath or a weaker digest makes verification fail.
    for (xmlSecTransformId t : {xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
                                xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId}) {
        xmlSecDSigCtxEnableReferenceTransform(ctx.get(), t);
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), t);
    }
    xmlSecDSigCtxEnableReferenceTransform(ctx.get(), xmlSecTransformSha256Id);
    xmlSecDSigCtxEnableSignatureTransform(ctx.get(), xmlSecTransformRsaSha256Id);
    // With signKey set, xmlsec does not look for a key in KeyInfo by itself, so the signature is
    // checked with the key of the certificate examined above.
    ctx->signKey = keyOf(xmlSecOpenSSLX509CertGetKey(certificate.get()));
    if (!ctx->signKey) return refuse("klíč certifikátu nelze použít");
    // A negative result means the signature could not be processed, for instance because of a
    // transform that is not enabled. A wrong signature or digest is not an error for xmlsec and
    // shows only in the status, so both tests are needed.
    if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0) return refuse("podpis nelze ověřit");
    if (ctx->status != xmlSecDSigStatusSucceeded) return refuse("podpis nesouhlasí");

    // The one reference must be the body that the caller reads, by its Id.
    if (xmlSecPtrListGetSize(&ctx->signedInfoReferences) != 1) return refuse("podpis má více odkazů");
    // A valid signature alone is not enough: it could cover another element, or the whole document
    // with an empty URI. A missing URI reads as empty and therefore never equals "#" plus the
    // body's Id.
    auto* reference =
        static_cast<xmlSecDSigReferenceCtx*>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, 0));
    if (!reference || reference->status != xmlSecDSigStatusSucceeded || text(reference->uri) != "#" + bodyId)
        return refuse("podpis nepokrývá tělo odpovědi");
    ERR_clear_error();
    return true;
}

} // namespace valmorka
