#pragma once

#include <string>
#include <string_view>

namespace valmorka {

// Text is UTF-8 in memory. "Characters" are Unicode code points.

// Decodes the next code point at `pos` and advances it; an invalid byte yields U+FFFD and one byte.
char32_t nextCodePoint(std::string_view s, size_t& pos);
void appendUtf8(std::string& out, char32_t cp);
size_t codePointCount(std::string_view s);
// The first `count` code points of `s`.
std::string leftCodePoints(std::string_view s, size_t count);
bool isValidUtf8(std::string_view s);
// The text without control characters (C0 and DEL; a tab or a line break becomes a blank): a name that
// goes to a printer or a screen must not carry commands (an ESC/POS drawer kick, a terminal escape).
std::string withoutControls(std::string_view s);

// A text that came from a peer (a service's error, a server's answer), as the shop may see it: no
// control characters (C0 and DEL; a line break becomes a blank), at most `most` characters.
std::string peerText(std::string_view s, size_t most = 300);

// Case folding for comparing names the way the Windows file system and profile functions do, for the
// scripts a Czech shop meets (ASCII, Latin-1, Latin Extended-A).
char32_t foldCodePoint(char32_t cp);
std::string foldCase(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Blanks are space and tab.
std::string_view trimBlanks(std::string_view s);

// True when every character of `text` occurs in `allowed`; true for an empty text.
bool JenPovoleneZnaky(std::string_view text, std::string_view allowed);

// True when `name` can be used as one plain file name on every platform the data directory may live on:
// not empty, no \ / : * ? " < > | and no control character, not dots only.
bool isPlainFileName(std::string_view name);

} // namespace valmorka
