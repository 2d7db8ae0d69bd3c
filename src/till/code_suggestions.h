#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace valmorka {

// The earlier codes offered under the code field while a code is typed: those that begin with the
// typed text (letters in either case), newest first, at most `limit`; none for an empty text, and the
// typed code itself is not offered again.
std::vector<std::string> matchingCodes(const std::vector<std::string>& history, const std::string& typed,
                                       size_t limit = 5);

} // namespace valmorka
