#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace valmorka {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const;
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses bytes that came from outside: no DTD is loaded or allowed, no entity is substituted, nothing
// is fetched from the network, nothing is printed. Null when the bytes are not well-formed XML or
// carry a document type declaration.
XmlDocument parseUntrustedXml(std::string_view bytes);

// The document with an XML declaration, UTF-8, without indentation.
std::string serializeXml(xmlDoc* doc);

// Element children only; a namespace of nullptr matches elements in no namespace.
xmlNode* firstElement(xmlNode* parent);
xmlNode* nextElement(xmlNode* node);
bool isElement(const xmlNode* node, std::string_view ns, std::string_view localName);
// The only child element of that name, or null when there is none or more than one.
xmlNode* onlyChild(xmlNode* parent, std::string_view ns, std::string_view localName);
// The first element of that name anywhere below `root` (document order), `root` included.
xmlNode* findElement(xmlNode* root, std::string_view ns, std::string_view localName);

// Attribute value by local name and namespace (nullptr: no namespace), and the text content.
bool hasAttribute(const xmlNode* node, const char* name, const char* ns = nullptr);
std::string attribute(const xmlNode* node, const char* name, const char* ns = nullptr);
std::string textContent(const xmlNode* node);

} // namespace valmorka
