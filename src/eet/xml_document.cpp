/*
 * Wraps libxml2 in a strict parser, a serialiser and small lookups. Elements are matched by
 * namespace URI and local name, never by prefix. The lookups accept null nodes, so calls can be
 * nested without checks in between, and returned strings are copies whose libxml2 buffers are
 * freed here.
 */
#include "eet/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace valmorka {

namespace {

std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

} // namespace

void XmlDocFree::operator()(xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

XmlDocument parseUntrustedXml(std::string_view bytes) {
    // A document type declaration is where entity tricks and external references live; an answer of
    // the service never has one.
    if (bytes.find("<!DOCTYPE") != std::string_view::npos || bytes.size() > 0x7fffffff) return nullptr;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return nullptr;
    // CDATA sections become plain text nodes, and no option asks for entity substitution or DTD
    // loading.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    XmlDocument doc(
        xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    // Has to be read before the context is freed; the document outlives it.
    const bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    // The subset tests catch a declaration that the byte search misses, for example in UTF-16,
    // where its letters are not adjacent bytes.
    if (!doc || !wellFormed || doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc.get()))
        return nullptr;
    return doc;
}

std::string serializeXml(xmlDoc* doc) {
    xmlChar* buffer = nullptr;
    int size = 0;
    // Format 0 adds no indentation, which would change the signed bytes. A failed dump leaves the
    // buffer null and gives an empty string.
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 0);
    std::string out(reinterpret_cast<const char*>(buffer), buffer ? static_cast<size_t>(size) : 0);
    xmlFree(buffer);
    return out;
}

xmlNode* firstElement(xmlNode* parent) {
    for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) return n;
    }
    return nullptr;
}

xmlNode* nextElement(xmlNode* node) {
    for (xmlNode* n = node ? node->next : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) return n;
    }
    return nullptr;
}

bool isElement(const xmlNode* node, std::string_view ns, std::string_view localName) {
    if (!node || node->type != XML_ELEMENT_NODE || view(node->name) != localName) return false;
    // An element without a namespace matches only when `ns` is empty.
    const std::string_view actual = node->ns ? view(node->ns->href) : std::string_view();
    return actual == ns;
}

// Null means none or more than one; callers cannot tell the two apart.
xmlNode* onlyChild(xmlNode* parent, std::string_view ns, std::string_view localName) {
    xmlNode* found = nullptr;
    for (xmlNode* n = firstElement(parent); n; n = nextElement(n)) {
        if (!isElement(n, ns, localName)) continue;
        if (found) return nullptr;
        found = n;
    }
    return found;
}

// Tests the root itself first, then searches depth-first, so the first match in document order
// wins.
xmlNode* findElement(xmlNode* root, std::string_view ns, std::string_view localName) {
    if (!root) return nullptr;
    if (isElement(root, ns, localName)) return root;
    for (xmlNode* n = firstElement(root); n; n = nextElement(n)) {
        if (xmlNode* found = findElement(n, ns, localName)) return found;
    }
    return nullptr;
}

bool hasAttribute(const xmlNode* node, const char* name, const char* ns) {
    return node && xmlHasNsProp(node, BAD_CAST name, BAD_CAST ns) != nullptr;
}

// Absent and empty attributes both give an empty string; hasAttribute tells them apart.
std::string attribute(const xmlNode* node, const char* name, const char* ns) {
    if (!node) return {};
    xmlChar* value = xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns);
    std::string out(view(value));
    xmlFree(value);
    return out;
}

// Joins the text of all descendants, not just of direct children.
std::string textContent(const xmlNode* node) {
    if (!node) return {};
    xmlChar* text = xmlNodeGetContent(node);
    std::string out(view(text));
    xmlFree(text);
    return out;
}

} // namespace valmorka
