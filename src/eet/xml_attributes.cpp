/*
 * Converts between C++ values and the attributes of message elements, keeping an absent optional
 * apart from an empty one: nullopt writes no attribute, and a missing attribute reads as nullopt.
 */
#include "eet/xml_attributes.h"

#include "eet/eet_errors.h"
#include "eet/eet_messages.h"
#include "eet/xml_document.h"

#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace valmorka {

// xmlNewProp does not look for an attribute of the same name, so each name may be written only
// once per node.
void putAttribute(xmlNode* node, const char* name, const std::string& value) {
    xmlNewProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

void putAttribute(xmlNode* node, const char* name, const std::optional<std::string>& value) {
    if (value) putAttribute(node, name, *value);
}

std::string booleanText(bool value) {
    return value ? "true" : "false";
}

int32_t integerAttribute(const xmlNode* node, const char* name) {
    const std::string value = attribute(node, name);
    // strtol reports overflow only through errno, so it is cleared first. "12a" stops at "a" and
    // is refused, as is a missing attribute; 2147483648 fails the range test where long has 64
    // bits.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX)
        throw EEETXMLException(std::string("Neplatná hodnota atributu ") + name + ": " + value);
    return static_cast<int32_t>(v);
}

std::optional<bool> booleanAttribute(const xmlNode* node, const char* name) {
    if (!hasAttribute(node, name)) return std::nullopt;
    const std::string value = attribute(node, name);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    throw EEETXMLException(std::string("Neplatná hodnota atributu ") + name + ": " + value);
}

std::optional<std::string> optionalAttribute(const xmlNode* node, const char* name) {
    if (!hasAttribute(node, name)) return std::nullopt;
    return attribute(node, name);
}

std::optional<std::string> dateTimeAttribute(const xmlNode* node, const char* name) {
    auto value = optionalAttribute(node, name);
    // The temporary exists only to reject text that does not parse; the original text is returned
    // unchanged.
    if (value) EetDateTime{}.setText(*value);
    return value;
}

} // namespace valmorka
