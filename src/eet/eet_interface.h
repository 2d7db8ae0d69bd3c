#pragma once

#include "eet/eet_messages.h"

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
    virtual std::string_view namespaceUri() const = 0;
    virtual std::string_view operation() const = 0;
    virtual std::string_view soapAction() const = 0;
    virtual std::string_view servicePath() const = 0;
    // Appends the request element to the SOAP body.
    virtual void writeRequest(xmlNode* body, const TrzbaType& request) const = 0;
    // Reads the one answer element of the SOAP body; EEETXMLException when there is none or it does
    // not decode.
    virtual OdpovedType readAnswer(xmlNode* body) const = 0;
    // The text the PKP signs.
    virtual std::string pkpPlaintext(const TrzbaDataType& data) const = 0;
};

// Schema version 3 ("http://fs.mfcr.cz/eet/schema/v3"), operation OdeslaniTrzby.
const EetInterface& eetInterfaceV3();

} // namespace valmorka
