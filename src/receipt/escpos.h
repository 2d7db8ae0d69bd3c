#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

// Code pages a receipt printer can be told to use (EscPosKodovaStranka).
constexpr int kCodePageAscii = 0;
constexpr int kCodePage852 = 852;
constexpr int kCodePage1250 = 1250;

// The text in the printer's code page, one byte for every character so that the columns stay where the
// composer put them: a letter the table lacks prints without its accent, a few signs as a look-alike,
// anything else as "?". Control characters become "?" as well, so that no text (a goods name from a
// price list) can turn into a printer command.
std::string encodeForPrinter(std::string_view utf8, int codePage);

// How an ESC/POS job ends, from the settings.
struct EscPosOptions {
    int codePage = kCodePage852;
    int cut = 1;       // 0 none, 1 full, 2 partial
    int drawerPin = 0; // 2 or 5; 0 no drawer
};

// The bytes of one job: initialise, select the code page, every line followed by LF, feed the last line
// past the cutter, cut as set and, when `openDrawer` and a drawer pin is set, the drawer kick.
std::string escPosJob(const std::vector<std::string>& lines, const EscPosOptions& options, bool openDrawer);

// The real-time status request DLE EOT n (1 printer, 2 offline cause, 4 paper sensor).
std::string statusRequest(int n);
// A byte of a status answer: bits 1 and 4 set, bits 0 and 7 clear.
bool isStatusByte(uint8_t b);

// What the printer answered to DLE EOT 1, 2 and 4; a request it did not answer stays empty.
struct PrinterStatus {
    std::optional<uint8_t> printer;
    std::optional<uint8_t> offlineCause;
    std::optional<uint8_t> paper;
    bool offline() const;
};

// Why the printer cannot print, as the shopkeeper reads it ("Tiskárna hlásí: došel papír."); none when
// it is ready.
std::optional<std::string> statusProblem(const PrinterStatus& status);

// Where ESC/POS bytes go (EscPosCil): a CUPS queue (lp -o raw; an empty name is the current printer),
// a device file ("/dev/usb/lp0"), or a printer on the network ("host:port", "[ipv6]:port", a bare IPv4
// address; port 9100 when none is given).
struct EscPosTarget {
    enum class Kind { Queue, Device, Network };
    Kind kind = Kind::Queue;
    std::string name; // the queue, the device's path or the host
    int port = 9100;
    // As the shopkeeper reads it in a message.
    std::string text() const;
};
// ConversionError, in Czech, for a port that is not a number from 1 to 65535.
EscPosTarget parseEscPosTarget(std::string_view text);

} // namespace valmorka
