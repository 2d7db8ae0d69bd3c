/*
 * Checks the ESC/POS side of receipt printing byte for byte, with tables of cases and no printer
 * attached. Text is first turned into single bytes of a code page, then lines become a whole job
 * with its commands around them. In the other direction, status bytes become a message for the
 * user, and a typed target is split into kind, name and port. The cases share no state, so a new
 * one can be added to a table without touching the rest.
 */
#include "receipt/escpos.h"

#include "store/errors.h"
#include "store/text.h"

#include <gtest/gtest.h>

using namespace valmorka;

namespace {

// Takes numbers instead of a string literal because expected output holds zero bytes, at which a
// literal converted to std::string would end, and bytes above 0x7f.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

} // namespace

// A printed character takes one column whatever the table lacks, so the composer's right-aligned
// columns stay where they were; a letter loses only its accent, and no text becomes a command.
TEST(EscPosText, EveryCharacterTakesOneColumnAndNoneBecomesACommand) {
    struct Case {
        std::string text;
        int codePage;
        std::string printed;
    } cases[] = {
        {"Příliš žluťoučký kůň úpěl ďábelské ódy", 0, "Prilis zlutoucky kun upel dabelske ody"},
        {"ŠKODA Ĺ Ŕ Ő Ű ñ à ø", 0, "SKODA L R O U n a o"},
        {"ěščřžýáíéúůďťňó", 852,
         bytes({0xd8, 0xe7, 0x9f, 0xfd, 0xa7, 0xec, 0xa0, 0xa1, 0x82, 0xa3, 0x85, 0xd4, 0x9c, 0xe5, 0xa2})},
        {"ĚŠČŘŽÝÁÍÉÚŮĎŤŇÓ", 1250,
         bytes({0xcc, 0x8a, 0xc8, 0xd8, 0x8e, 0xdd, 0xc1, 0xcd, 0xc9, 0xda, 0xd9, 0xcf, 0x8d, 0xd2, 0xd3})},
        {"5 € © „x“ – ñ…", 852, "5 E c \"x\" - n."},
        {"5 € © „x“", 1250, bytes({'5', ' ', 0x80, ' ', 0xa9, ' ', 0x84, 'x', 0x93})},
        {std::string("a\x1bp") + '\0' + "\x19", 852, "a?p??"}, // a drawer kick in a goods name
        {std::string("a\x1bp") + '\0' + "b\tc\x7f\xc2\x85", 1250, "a?p?b c??"},
        {"\xff"
         "x",
         852, "?x"}, // not UTF-8
        {"日本", 852, "??"},
    };
    for (const auto& c : cases) {
        const std::string printed = encodeForPrinter(c.text, c.codePage);
        EXPECT_EQ(printed, c.printed) << c.text << " @" << c.codePage;
        // The row with \xff has no code points to count, so its length is checked through the
        // expected text alone.
        if (isValidUtf8(c.text)) {
            EXPECT_EQ(printed.size(), codePointCount(c.text)) << c.text;
        }
        // The cast matters where char is signed: 0xd8 would compare as a negative number and fail
        // although it is a printable letter.
        for (const char b : printed)
            EXPECT_GE(static_cast<unsigned char>(b), 0x20) << c.text;
    }
}

TEST(EscPosJob, InitialisesSelectsTheTableAndEndsAsSet) {
    const std::string init = "\x1b@";
    // The literal is split because d is a hex digit: written together, \x1bd would be read as one
    // escape instead of ESC followed by d.
    const std::string feed = "\x1b"
                             "d\x04";
    // The options are code page, cut and drawer, in that order. Cut 1 ends in V 0 and cut 2 in V
    // 1; drawer 2 gives p 0 and drawer 5 gives p 1. With zeros the table, the cut and the kick are
    // left out even though drawer is true, so a kick needs both the flag and a configured drawer.
    struct Case {
        EscPosOptions options;
        bool drawer;
        std::string expected;
    } cases[] = {
        {{852, 1, 2},
         true,
         init + "\x1bt\x12" + "A\n\n" + feed + bytes({0x1d, 'V', 0}) + bytes({0x1b, 'p', 0, 25, 250})},
        {{1250, 2, 5},
         true,
         init + "\x1bt\x2d" + "A\n\n" + feed + "\x1dV\x01" + bytes({0x1b, 'p', 1, 25, 250})},
        {{1250, 2, 5}, false, init + "\x1bt\x2d" + "A\n\n" + feed + "\x1dV\x01"},
        {{0, 0, 0}, true, init + "A\n\n" + feed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escPosJob({"A", ""}, c.options, c.drawer), c.expected) << c.options.codePage;
}

TEST(EscPosStatus, TheAnswersTellWhatStopsThePrinter) {
    // The status holds the printer's answer, the offline cause and the paper state, each empty
    // when not answered. Compared with the 0x12 of a ready printer, 0x1a adds the offline bit
    // 0x08. The cause then decides: 0x16 adds 0x04 for the cover, 0x32 adds 0x20 for paper, 0x52
    // adds 0x40 for an error. With 0x36 both cover and paper are set, and the cover is reported.
    struct Case {
        PrinterStatus status;
        std::optional<std::string> problem;
    } cases[] = {
        {{0x12, std::nullopt, 0x12}, std::nullopt},
        {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt}, // nothing answered
        {{0x16, std::nullopt, 0x1e}, std::nullopt},                 // drawer open, paper near end
        {{0x1a, 0x32, 0x72}, "Tiskárna hlásí: došel papír."},       // offline at the paper's end
        {{0x12, std::nullopt, 0x72}, "Tiskárna hlásí: došel papír."},
        {{0x1a, 0x16, 0x12}, "Tiskárna hlásí: je otevřený kryt."},
        {{0x1a, 0x36, 0x72}, "Tiskárna hlásí: je otevřený kryt."},
        {{0x1a, 0x12, 0x12}, "Tiskárna hlásí: není připravena (offline)."},
        {{0x1a, std::nullopt, std::nullopt}, "Tiskárna hlásí: není připravena (offline)."},
        {{0x1a, 0x52, 0x12},
         "Tiskárna hlásí: chyba (například odřezávače papíru). Vypněte ji a znovu zapněte."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusProblem(c.status), c.problem) << int(c.status.printer.value_or(0));
    // Both accepted bytes have bits 1 and 4 set and bits 0 and 7 clear. 0x00 lacks the set bits,
    // and 0x92 is 0x12 with the top bit added.
    EXPECT_TRUE(isStatusByte(0x12));
    EXPECT_TRUE(isStatusByte(0x7e));
    EXPECT_FALSE(isStatusByte(0x00));
    EXPECT_FALSE(isStatusByte(0x92));
    EXPECT_EQ(statusRequest(4), bytes({0x10, 0x04, 0x04}));
}

TEST(EscPosTarget, QueueDeviceOrNetworkAsTyped) {
    using Kind = EscPosTarget::Kind;
    // Port 9100 is filled in when none is typed, for queues and devices too. A leading slash makes
    // a device; a plain word stays a queue name after its outer blanks are trimmed.
    struct Case {
        std::string text;
        Kind kind;
        std::string name;
        int port;
    } cases[] = {
        {"", Kind::Queue, "", 9100},
        {"  Pokladna_EPSON ", Kind::Queue, "Pokladna_EPSON", 9100},
        {"/dev/usb/lp0", Kind::Device, "/dev/usb/lp0", 9100},
        {"192.168.1.50", Kind::Network, "192.168.1.50", 9100},
        {"192.168.1.50:9101", Kind::Network, "192.168.1.50", 9101},
        {"tiskarna.local:", Kind::Network, "tiskarna.local", 9100},
        {"socket://10.0.0.7", Kind::Network, "10.0.0.7", 9100},
        {"[fe80::1]:9100", Kind::Network, "fe80::1", 9100},
        {"[::1]", Kind::Network, "::1", 9100},
    };
    for (const auto& c : cases) {
        const EscPosTarget t = parseEscPosTarget(c.text);
        EXPECT_EQ(t.kind, c.kind) << c.text;
        EXPECT_EQ(t.name, c.name) << c.text;
        EXPECT_EQ(t.port, c.port) << c.text;
    }
    // The name is stored without brackets, so text() has to put them back to keep the address
    // apart from the port.
    EXPECT_EQ(parseEscPosTarget("[::1]:9100").text(), "[::1]:9100");
    // Ports just outside 1 to 65535, a port with a trailing letter, a missing host and an unclosed
    // bracket are refused rather than taken as queue names.
    for (const char* bad : {"host:0", "host:65536", "host:91x", ":9100", "[::1"}) {
        EXPECT_THROW(parseEscPosTarget(bad), ConversionError) << bad;
    }
    try {
        parseEscPosTarget("10.0.0.7:abc");
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "Cíl tiskárny „10.0.0.7:abc“: port musí být číslo od 1 do 65535.");
    }
}
