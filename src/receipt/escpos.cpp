/*
 * Builds the bytes of ESC/POS jobs and status requests, interprets the status bytes that come
 * back, and turns a configured target into a kind, a name and a port. The functions work on their
 * arguments alone and open no device or connection. Text goes through encodeForPrinter, one code
 * point to one byte, into escPosJob, which puts the printer commands around it. statusProblem only
 * looks at single bits, so its bytes should have passed isStatusByte before.
 */
#include "receipt/escpos.h"

#include "store/encoding.h"
#include "store/errors.h"
#include "store/text.h"

#include <charconv>

namespace valmorka {

namespace {

// The letters of Latin-1 and Latin Extended-A (U+00C0 to U+017F) without their accents.
constexpr std::string_view kBaseLetters = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
                                          "aaaaaaaceeeeiiiidnooooo/ouuuuyty"
                                          "AaAaAaCcCcCcCcDd"
                                          "DdEeEeEeEeEeGgGg"
                                          "GgGgHhHhIiIiIiIi"
                                          "IiIiJjKkkLlLlLlL"
                                          "lLlNnNnNnnNnOoOo"
                                          "OoOoRrRrRrSsSsSs"
                                          "SsTtTtTtUuUuUuUu"
                                          "UuUuWwYyYZzZzZzs";
// lookAlike indexes the table without a bounds check, so a row edited to the wrong length has to
// stop the build.
static_assert(kBaseLetters.size() == 0x180 - 0xC0);

// One-column look-alikes of the signs a receipt may carry.
char lookAlike(char32_t cp) {
    // U+010D (č) gives index 0x10D - 0xC0 = 77, the 14th letter of the third row, "c".
    if (cp >= 0xC0 && cp < 0x180) return kBaseLetters[cp - 0xC0];
    switch (cp) {
    case 0x00A0: // no-break space
        return ' ';
    case 0x00A9: // ©
        return 'c';
    case 0x00AE: // ®
        return 'R';
    case 0x00AB: // «
    case 0x00BB: // »
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
        return '"';
    case 0x00B4:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
        return '\'';
    case 0x00B0: // °
        return 'o';
    case 0x00B7:
    case 0x2026: // …
        return '.';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212: // minus sign
        return '-';
    case 0x2022: // •
        return '*';
    case 0x2039:
        return '<';
    case 0x203A:
        return '>';
    case 0x20AC: // €
        return 'E';
    case 0x2122: // ™
        return 'T';
    default:
        return '?';
    }
}

// The byte of `cp` in the code page; -1 when it has none.
int byteOf(char32_t cp, int codePage) {
    // ASCII passes before the page is looked at, so with kCodePageAscii every other character gets
    // -1 and falls to lookAlike.
    if (cp < 0x80) return static_cast<int>(cp);
    if (codePage == kCodePage852) return cp852ByteOf(cp);
    if (codePage == kCodePage1250) return cp1250ByteOf(cp);
    return -1;
}

// Has to be asked before byteOf, which passes everything below 0x80 through: ESC (0x1B) would
// reach the printer as the start of a command.
bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD;
}

} // namespace

std::string encodeForPrinter(std::string_view utf8, int codePage) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b >= 0x20 && b < 0x7F) {
            out += utf8[pos++];
            continue;
        }
        const char32_t cp = nextCodePoint(utf8, pos);
        if (cp == U'\t') {
            out += ' ';
        } else if (isControl(cp)) {
            out += '?';
        } else if (const int byte = byteOf(cp, codePage); byte >= 0) {
            out += static_cast<char>(byte);
        } else {
            out += lookAlike(cp);
        }
    }
    return out;
}

std::string escPosJob(const std::vector<std::string>& lines, const EscPosOptions& options, bool openDrawer) {
    // ESC @ resets the printer to its defaults, so it must come before the table selection, which
    // it would undo.
    std::string out = "\x1b@";
    // ESC t selects the character table by the numbers of Epson's list; ASCII is the same in all of them.
    if (options.codePage == kCodePage852) out += "\x1bt\x12";
    if (options.codePage == kCodePage1250) out += "\x1bt\x2d";
    size_t size = out.size();
    for (const auto& line : lines)
        size += line.size() + 1;
    // A character never takes more bytes in the code page than in UTF-8, and the closing commands
    // need at most 3 + 3 + 5 = 11 bytes.
    out.reserve(size + 16);
    for (const auto& line : lines) {
        out += encodeForPrinter(line, options.codePage);
        // Added after the encoding, which would turn a line feed inside the text into "?".
        out += '\n';
    }
    // The cutter sits above the print head: the last line must pass it first.
    out += "\x1b"
           "d\x04";
    // The length is given because the command ends in a zero byte, where a plain literal would be
    // cut off.
    if (options.cut == 1) out += std::string("\x1dV\x00", 3);
    if (options.cut == 2) out += "\x1dV\x01";
    if (openDrawer && (options.drawerPin == 2 || options.drawerPin == 5)) {
        // Pulse 50 ms on, 500 ms off: what common drawers need to open.
        out += "\x1bp";
        // Appended as a single char, which keeps the zero that stands for pin 2.
        out += options.drawerPin == 2 ? '\x00' : '\x01';
        out += "\x19\xfa";
    }
    return out;
}

std::string statusRequest(int n) {
    return std::string("\x10\x04", 2) + static_cast<char>(n);
}

bool isStatusByte(uint8_t b) {
    // The mask 0x93 picks bits 0, 1, 4 and 7. 0x16 & 0x93 is 0x12 and passes; the "H" of an HTTP
    // answer, 0x48, gives 0 and fails.
    return (b & 0x93) == 0x12;
}

bool PrinterStatus::offline() const {
    return printer && (*printer & 0x08);
}

std::optional<std::string> statusProblem(const PrinterStatus& status) {
    // 0x12 has just the two fixed bits set, so a request without an answer counts as one that
    // reports no trouble.
    const uint8_t cause = status.offlineCause.value_or(0x12);
    const uint8_t paper = status.paper.value_or(0x12);
    if (cause & 0x04) return "Tiskárna hlásí: je otevřený kryt.";
    // Does not wait for offline(): a paper byte of 0x72 is a problem even while the printer calls
    // itself online.
    if ((paper & 0x60) || (cause & 0x20)) return "Tiskárna hlásí: došel papír.";
    if (!status.offline()) return std::nullopt;
    if (cause & 0x40)
        return "Tiskárna hlásí: chyba (například odřezávače papíru). Vypněte ji a znovu zapněte.";
    return "Tiskárna hlásí: není připravena (offline).";
}

std::string EscPosTarget::text() const {
    switch (kind) {
    case Kind::Queue:
        return name.empty() ? std::string("výchozí tiskárna systému") : "fronta " + name;
    case Kind::Device:
        return name;
    case Kind::Network:
        // The brackets keep the colons of an IPv6 address apart from the port: ::1 reads as
        // [::1]:9100.
        return (name.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + std::to_string(port);
    }
    return name;
}

namespace {

int parsePort(std::string_view whole, std::string_view port) {
    if (port.empty()) return 9100;
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character it cannot use, so `end` must be the end of the text:
    // "9100x" fails there, a number too large for int fails in `ec`.
    if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
        throw ConversionError("Cíl tiskárny „" + std::string(whole) +
                              "“: port musí být číslo od 1 do 65535.");
    return value;
}

// Looks at the shape only, digits and exactly three dots. It decides whether a target without a
// port is a host or a CUPS queue.
bool isIpv4(std::string_view s) {
    int dots = 0;
    for (const char c : s) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

} // namespace

// The forms are tried from the most marked to the plainest; what matches none is a queue name, and
// blank text gives the empty name of the default queue.
EscPosTarget parseEscPosTarget(std::string_view text) {
    const std::string_view whole = trimBlanks(text);
    std::string_view t = whole;
    EscPosTarget target;
    for (const std::string_view scheme : {"socket://", "tcp://"}) {
        if (t.starts_with(scheme)) {
            t.remove_prefix(scheme.size());
            target.kind = EscPosTarget::Kind::Network;
        }
    }
    if (target.kind != EscPosTarget::Kind::Network && t.starts_with('/')) {
        target.kind = EscPosTarget::Kind::Device;
        target.name = std::string(t);
        return target;
    }
    if (t.starts_with('[')) {
        const size_t close = t.find(']');
        if (close == std::string_view::npos || (close + 1 < t.size() && t[close + 1] != ':'))
            throw ConversionError("Cíl tiskárny „" + std::string(whole) + "“ nelze přečíst.");
        target.kind = EscPosTarget::Kind::Network;
        target.name = std::string(t.substr(1, close - 1));
        // For "[::1]" the size is 5 and `close` is 4, so close + 2 lies past the end, where substr
        // would throw; the empty port then becomes 9100.
        target.port = parsePort(whole, close + 2 <= t.size() ? t.substr(close + 2) : std::string_view());
        return target;
    }
    // Splits at the last colon, so an IPv6 address has to be written in brackets.
    const size_t colon = t.rfind(':');
    if (colon != std::string_view::npos) {
        target.kind = EscPosTarget::Kind::Network;
        target.name = std::string(t.substr(0, colon));
        target.port = parsePort(whole, t.substr(colon + 1));
    } else {
        if (isIpv4(t)) target.kind = EscPosTarget::Kind::Network;
        target.name = std::string(t);
    }
    // Reached by a scheme with nothing behind it, or by ":9100".
    if (target.kind == EscPosTarget::Kind::Network && target.name.empty())
        throw ConversionError("Cíl tiskárny „" + std::string(whole) + "“: chybí adresa tiskárny.");
    return target;
}

} // namespace valmorka
