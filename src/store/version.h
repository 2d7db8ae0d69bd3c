#pragma once

namespace valmorka {

extern const char* const kVersion; // the version label "Verze"

} // namespace valmorka
