#pragma once

#include <string>
#include <string_view>

namespace valmorka {

// How a stored text file is encoded. Files written by the program are Windows-1250 without BOM; older
// or hand-edited files may be UTF-8 (with or without BOM) or UTF-16 with BOM.
enum class FileEncoding { Windows1250, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct DecodedText {
    std::string text; // UTF-8
    FileEncoding encoding = FileEncoding::Windows1250;
};

// Windows-1250 <-> UTF-8. The five bytes without a Windows-1250 character map to the C1 code point of
// the same value, so every byte survives a round trip.
std::string cp1250ToUtf8(std::string_view bytes);
// Characters Windows-1250 cannot hold become "?".
std::string utf8ToCp1250(std::string_view utf8);
bool fitsCp1250(std::string_view utf8);
// utf8ToCp1250 over the string itself: no character takes more bytes in Windows-1250, so a text of
// hundreds of megabytes needs no second copy.
void utf8ToCp1250InPlace(std::string& text);
// The byte of one character in Windows-1250 or in code page 852; -1 when the code page lacks it.
int cp1250ByteOf(char32_t cp);
int cp852ByteOf(char32_t cp);

std::string utf8ToUtf16Le(std::string_view utf8);
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);

// A BOM selects UTF-8 or UTF-16; otherwise a text that is valid UTF-8 and holds non-ASCII bytes is
// UTF-8, anything else Windows-1250.
DecodedText decodeFileText(std::string_view bytes);
// Encodes for writing back in `encoding`; a Windows-1250 file whose new text it cannot hold is
// written as UTF-8 instead, so that no character is lost.
std::string encodeFileText(std::string_view utf8, FileEncoding encoding);
// The encoding of a text that is written new: Windows-1250 unless it holds characters outside it.
FileEncoding encodingForNewText(std::string_view utf8);

} // namespace valmorka
