#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace valmorka {

// RFC 4648 Base64 with "=" padding, on one line.
std::string base64Encode(std::string_view bytes);
// Nothing unless `text` is whole Base64: only the alphabet, padding at the end, a multiple of four
// characters, not empty.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace valmorka
