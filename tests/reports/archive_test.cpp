/*
 * Closes accounts against a test data directory and checks what lands on disk: the account file
 * moved into a directory named after the day, the receipt text beside it, the archived path added
 * to a journal, and an empty account in the old place. The fixture supplies the receipt and
 * performs one closing per commit. Names come from a test clock that stands still unless a test
 * sets it, so expected paths can be spelled out. Several checks compare raw bytes, so encoding and
 * line ends count too.
 */
#include "reports/archive.h"

#include "receipt/receipt_fixture.h"
#include "store/commit.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/list_file.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

struct ArchiveFixture {
    TestSystem t;
    ArchiveFixture() {
        // Selects account 2, the one the tests prepare with writeAccount and look for as
        // Ucet2.dat.
        t->till.vybranyucet = "2";
        t->receiptWindow.setText({"Firma, s.r.o.", "Děkujeme za Vaši návštěvu!"});
    }
    fs::path close() {
        // One commit spans the whole closing. The path is returned only if apply() does not throw,
        // and it is returned even when no account file was there to move.
        FileCommit commit(t->dataDir, "zaplacení účtu 2");
        const fs::path archived = UzavritUcetClick(t->dataDir, t->till.accountFile(), t->receiptWindow.Ucet(),
                                                   t.clock.now(), commit);
        commit.apply();
        return archived;
    }
    // Call this only after a closing has written the journal: value() is taken without a check.
    std::vector<std::string> journal() { return readListFile(t.file("Reports/NextReport.dat")).value(); }
    std::string day() { return (t.dir / "Archiv" / "2017" / "03" / "01").string(); }
};

} // namespace

TEST(Archive, FirstClosingBuildsTheArchiveAndTheJournal) {
    ArchiveFixture f;
    writeAccount(f.t, 2, {{"1,5", "Rohlík", "3,5", "1"}});
    const std::string account = readBytes(f.t.file("Ucet2.dat"));

    const fs::path archived = f.close();

    // Year, month and day become directories and the time becomes the name: 14:23:05 gives 142305.
    const fs::path expected = f.t.dir / "Archiv" / "2017" / "03" / "01" / "142305.dat";
    EXPECT_EQ(archived, expected);
    EXPECT_EQ(readBytes(expected), account); // moved as it stood
    // The receipt is stored in Windows-1250, one byte a letter: \xEC is ě, \x9A is š and \xE1 is
    // á.
    EXPECT_EQ(readBytes(f.t.dir / "Archiv/2017/03/01/142305.txt"),
              "Firma, s.r.o.\r\nD\xECkujeme za Va\x9Ai n\xE1v\x9At\xECvu!\r\n");
    EXPECT_EQ(readBytes(f.t.file("Reports/NextReport.dat")), expected.string() + "\r\n");
    EXPECT_EQ(readBytes(f.t.file("Ucet2.dat")), "[Data]\r\nPolozek=0\r\n");
}

TEST(Archive, ClosingsWithinOneSecondGetTheirOwnFiles) {
    ArchiveFixture f;
    std::vector<fs::path> archived;
    // The clock is not moved between rounds, so all three closings want 142305; the second gets
    // the suffix -2 and the third -3.
    for (const char* name : {"Chléb", "Máslo", "Sýr"}) {
        writeAccount(f.t, 2, {{"1", name, "10", "1"}});
        f.t->receiptWindow.setText({std::string("účtenka ") + name});
        archived.push_back(f.close());
    }
    EXPECT_EQ(archived,
              (std::vector<fs::path>{fs::path(f.day()) / "142305.dat", fs::path(f.day()) / "142305-2.dat",
                                     fs::path(f.day()) / "142305-3.dat"}));
    const std::vector<std::string> names{"Chléb", "Máslo", "Sýr"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(RecordFile(archived[i]).readText("Data1", "Jmeno", ""), names[i]);
        // A copy, because replace_extension changes the path it is called on.
        fs::path text = archived[i];
        EXPECT_EQ(readListFile(text.replace_extension(".txt")),
                  std::vector<std::string>{"účtenka " + names[i]});
    }
    EXPECT_EQ(f.journal(),
              (std::vector<std::string>{archived[0].string(), archived[1].string(), archived[2].string()}));
}

TEST(Archive, AnAccountWithoutFileStillLeavesItsReceiptAndJournalLine) {
    ArchiveFixture f;
    const fs::path first = f.close();
    const fs::path second = f.close(); // same second, again without an account file
    EXPECT_FALSE(fs::exists(first));
    // No .dat occupies the first name, yet the second closing must avoid it, or its receipt would
    // replace the first one's .txt.
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(fs::path(first).replace_extension(".txt")));
    EXPECT_TRUE(fs::exists(fs::path(second).replace_extension(".txt")));
    EXPECT_EQ(f.journal(), (std::vector<std::string>{first.string(), second.string()}));
    EXPECT_EQ(readBytes(f.t.file("Ucet2.dat")), "[Data]\r\nPolozek=0\r\n");
}

TEST(Archive, DaysGetTheirOwnDirectoriesAndTheJournalKeepsClosingOrder) {
    ArchiveFixture f;
    f.t.clock.time = {2017, 12, 31, 23, 59, 59, 0};
    const fs::path a = f.close();
    f.t.clock.time = {2018, 1, 1, 0, 0, 1, 0};
    const fs::path b = f.close();
    f.t.clock.time = {2017, 12, 31, 8, 0, 0, 0}; // the clock was set back
    const fs::path c = f.close();
    EXPECT_EQ(a, f.t.dir / "Archiv/2017/12/31/235959.dat");
    EXPECT_EQ(b, f.t.dir / "Archiv/2018/01/01/000001.dat");
    EXPECT_EQ(c, f.t.dir / "Archiv/2017/12/31/080000.dat");
    // c is earlier than a by the clock but stands last: the journal follows the order of closing,
    // not the time in the path.
    EXPECT_EQ(f.journal(), (std::vector<std::string>{a.string(), b.string(), c.string()}));
}

TEST(Archive, AnArchiveThatCannotBeMadeLeavesTheAccountInPlace) {
    ArchiveFixture f;
    writeAccount(f.t, 2, {{"1", "Chléb", "10", "1"}});
    const std::string account = readBytes(f.t.file("Ucet2.dat"));
    // A plain file now holds the name the archive directory needs, so the day's directories cannot
    // be created.
    writeBytes(f.t.file("Archiv"), "not a directory");
    EXPECT_THROW(f.close(), InOutError);
    EXPECT_EQ(readBytes(f.t.file("Ucet2.dat")), account);
    EXPECT_FALSE(fs::exists(f.t.file("Reports/NextReport.dat")));
}

TEST(Archive, JournalKeepsEarlierLinesWhateverTheirForm) {
    const std::string old = "C:\\Shop\\Archiv\\2017\\02\\28\\090000.dat";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Windows-1250 with CR LF", old + "\r\n"},
        {"last line without line end", old},
        {"LF line ends", old + "\n"},
        {"UTF-16 with BOM", std::string("\xFF\xFE", 2) + utf8ToUtf16Le(old + "\r\n")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + old + "\r\n"},
    };
    for (const auto& tc : cases) {
        ArchiveFixture f;
        writeBytes(f.t.file("Reports/NextReport.dat"), tc.bytes);
        const fs::path archived = f.close();
        const std::string bytes = readBytes(f.t.file("Reports/NextReport.dat"));
        // The added line is in single-byte text even after a UTF-16 journal, so the old lines
        // there have to be recoded for both to read back.
        EXPECT_TRUE(bytes.ends_with(archived.string() + "\r\n")) << tc.name;
        EXPECT_EQ(f.journal(), (std::vector<std::string>{old, archived.string()})) << tc.name;
    }
}
