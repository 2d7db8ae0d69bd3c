#pragma once

#include <cstdint>
#include <string>

namespace valmorka {

// The shopkeeper's words for the error and warning codes of interface 4.1 (the service's own texts
// carry no diacritics); a code the interface does not define gets a general sentence.
std::string eetV4ErrorText(int32_t code);
std::string eetV4WarningText(int32_t code);

} // namespace valmorka
