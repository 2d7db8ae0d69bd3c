/*
 * Checks the error log by the bytes it leaves on disk. The tests append entries through a
 * TestSystem whose clock they can set, then decode the day's file under Logs from UTF-16 and
 * compare the text. The file name takes its date from the clock, so the tests that leave the clock
 * alone count on it standing at 1 March 2017. The last test fills the log from the result of
 * opening a data directory instead of from an exception.
 */
#include "app/data_guard.h"
#include "app/error_log.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

TEST(ErrorLog, AppendsTwoUtf16LinesPerEntryToTheDaysFile) {
    TestSystem t;
    // One second before midnight, so that the move to 00:00:01 below must start a new file.
    t.clock.time = {2017, 3, 1, 23, 59, 59, 0};
    t->errorLog.append(ConversionError("'abc' is not a valid floating point value"), "Form2.EAN",
                       "QComboBox");
    t->errorLog.append(WriteError("C:\\Shop\\Ucet1.dat"), "Form2.ZaplacenoBut", "TouchButton");
    t.clock.time = {2017, 3, 2, 0, 0, 1, 0};
    // The line break inside the message is kept as it is, so this entry takes three lines. The
    // empty component name leaves two blanks in a row.
    t->errorLog.append("EInOutError", "řádek 1\r\nřádek 2", "", "TApplication");

    const std::string first = readBytes(t.file("Logs/2017.03.01_errors.log"));
    // There is no byte order mark: the text starts at the first byte.
    EXPECT_FALSE(first.starts_with("\xFF\xFE"));
    EXPECT_EQ(utf16ToUtf8(first, false),
              "01.03.2017 23:59:59 : EConvertError - 'abc' is not a valid floating point value\r\n"
              " Component Name: Form2.EAN Component ClassName: QComboBox\r\n"
              "01.03.2017 23:59:59 : EIniFileException - Unable to write to C:\\Shop\\Ucet1.dat\r\n"
              " Component Name: Form2.ZaplacenoBut Component ClassName: TouchButton\r\n");
    EXPECT_EQ(utf16ToUtf8(readBytes(t.file("Logs/2017.03.02_errors.log")), false),
              "02.03.2017 00:00:01 : EInOutError - řádek 1\r\nřádek 2\r\n"
              " Component Name:  Component ClassName: TApplication\r\n");
}

TEST(ErrorLog, ForeignErrorsAreNamedByTheirType) {
    TestSystem t;
    t->errorLog.append(std::out_of_range("index"), "x", "y");
    EXPECT_NE(utf16ToUtf8(readBytes(t.file("Logs/2017.03.01_errors.log")), false)
                  .find(": std::out_of_range - index"),
              std::string::npos);
}

TEST(ErrorLog, AnEntryThatCannotBeWrittenIsDropped) {
    TestSystem t;
    // A plain file under the directory's name makes the write fail without relying on permissions,
    // which root would pass.
    writeBytes(t.file("Logs"), "a file where the directory should be");
    t->errorLog.append(RangeError("x"), "a", "b"); // must neither throw nor crash
    EXPECT_EQ(readBytes(t.file("Logs")), "a file where the directory should be");
}

// What the start did after a crash is in the error log, also when it only removed what interrupted
// writes left behind.
TEST(ErrorLog, TheStartLogsWhatItRecovered) {
    TestSystem t;
    // One leftover lies at the top and one in a subdirectory, so the count of 2 in the log shows
    // that both places were searched.
    writeBytes(t.file(".Ucet1.dat.a1B2c3"), "[Data]\r\n");
    writeBytes(t.file("Kategorie/.A.dat.Zz9Yy8"), "x\r\n");
    AppDataDir opened = openDataDirForApp(t.dir.path(), std::chrono::milliseconds(0));
    ASSERT_EQ(opened.refusal, "");
    logRecovery(t->errorLog, opened.recovery);
    const std::string log = utf16ToUtf8(readBytes(t.file("Logs/2017.03.01_errors.log")), false);
    EXPECT_NE(log.find(": Obnova - Odstraněny dočasné soubory přerušených zápisů: 2.\r\n"), std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(t.file(".Ucet1.dat.a1B2c3")));
}
