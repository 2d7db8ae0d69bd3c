#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef struct _xmlNode xmlNode;

namespace valmorka {

// Writing and reading the attributes of the EET messages. The readers raise EEETXMLException for a
// value that does not decode.
void putAttribute(xmlNode* node, const char* name, const std::string& value);
void putAttribute(xmlNode* node, const char* name, const std::optional<std::string>& value);
std::string booleanText(bool value);
int32_t integerAttribute(const xmlNode* node, const char* name);
std::optional<bool> booleanAttribute(const xmlNode* node, const char* name);
std::optional<std::string> optionalAttribute(const xmlNode* node, const char* name);
// An optional xs:dateTime.
std::optional<std::string> dateTimeAttribute(const xmlNode* node, const char* name);

} // namespace valmorka
