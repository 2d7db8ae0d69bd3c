#pragma once

#include "eet/eet_messages.h"
#include "store/eet_identifiers.h"

#include <string>
#include <string_view>

typedef struct _xmlNode xmlNode;

namespace valmorka {

// What is particular to one interface version of the EET service: its namespace, SOAP action and
// endpoint path, how the request is written and how the answer is read. The signer, the envelope,
// the transport and the checkout do not depend on any of it.
class EetInterface {
public:
    virtual ~EetInterface() = default;
    virtual EetVersion version() const = 0;
    virtual std::string_view namespaceUri() const = 0;
    virtual std::string_view operation() const = 0;
    virtual std::string_view soapAction() const = 0;
    virtual std::string_view servicePath() const = 0;
    // The organisation (O) the certificate that signs a confirmation must name; empty: any that
    // chains to the trusted certificates.
    virtual std::string_view signerOrganisation() const { return {}; }
    // Appends the request element to the SOAP body; EEETXMLException for a request of the other
    // version.
    virtual void writeMessage(xmlNode* body, const EetRequest& request) const = 0;
    // Reads the one answer element of the SOAP body; EEETXMLException when there is none or it does
    // not decode.
    virtual EetAnswer readMessage(xmlNode* body) const = 0;
};

// Schema version 3 ("http://fs.mfcr.cz/eet/schema/v3"), operation OdeslaniTrzby.
class EetInterfaceV3 : public EetInterface {
public:
    EetVersion version() const override { return EetVersion::V3; }
    std::string_view namespaceUri() const override;
    std::string_view operation() const override { return "OdeslaniTrzby"; }
    std::string_view soapAction() const override { return "http://fs.mfcr.cz/eet/OdeslaniTrzby"; }
    std::string_view servicePath() const override { return "/eet/services/EETServiceSOAP/v3"; }
    // As the service's own signing certificate names it.
    std::string_view signerOrganisation() const override { return "Česká republika - Generální finanční ředitelství"; }
    void writeMessage(xmlNode* body, const EetRequest& request) const override;
    EetAnswer readMessage(xmlNode* body) const override;

    void writeRequest(xmlNode* body, const TrzbaType& request) const;
    OdpovedType readAnswer(xmlNode* body) const;
    // The text the PKP signs.
    std::string pkpPlaintext(const TrzbaDataType& data) const;
};

// Interface 4.1 ("http://fs.gov.cz/eet/schema/v4"), operation OdeslaniTrzby. A confirmation counts
// only when signed by the tax administration itself.
class EetInterfaceV4 : public EetInterface {
public:
    EetVersion version() const override { return EetVersion::V4; }
    std::string_view namespaceUri() const override;
    std::string_view operation() const override { return "OdeslaniTrzby"; }
    std::string_view soapAction() const override { return "http://fs.gov.cz/eet/OdeslaniTrzby"; }
    std::string_view servicePath() const override { return "/eet/services/EETServiceSOAP/v4"; }
    std::string_view signerOrganisation() const override { return "Generální finanční ředitelství"; }
    void writeMessage(xmlNode* body, const EetRequest& request) const override;
    EetAnswer readMessage(xmlNode* body) const override;

    // Takes the namespace's declaration in scope of `body` (the envelope's) when there is one, else
    // declares it on Trzba.
    void writeRequest(xmlNode* body, const TrzbaV4Type& request) const;
    // Every item as the schema takes it, else EEETXMLException naming the item.
    void checkRequest(const TrzbaV4Type& request) const;
    OdpovedV4Type readAnswer(xmlNode* body) const;
};

const EetInterfaceV3& eetInterfaceV3();
const EetInterfaceV4& eetInterfaceV4();
const EetInterface& eetInterface(EetVersion version);
// The interface whose namespace the SOAP body's answer element is in; null when neither.
const EetInterface* eetInterfaceOfAnswer(xmlNode* body);

} // namespace valmorka
