/*
 * Sets kVersion at compile time from the VALMORKA_VERSION macro.
 */
#include "store/version.h"

namespace valmorka {

const char* const kVersion = VALMORKA_VERSION;

} // namespace valmorka
