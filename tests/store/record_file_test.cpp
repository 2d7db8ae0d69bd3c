/*
 * Checks how files of sections and key=value lines are read and edited, down to the exact bytes
 * left on disk. A test usually puts raw bytes into a temporary directory, lets RecordFile work on
 * the path, and compares what is read back or the whole file. RecordFile gives out the parsed text
 * as a RecordDocument, through load for reading and through edit for several changes together.
 * RecordIndex is built from such a document for lookups. Where two routes lead to one result, such
 * as batch and single edits, the tests demand that they agree.
 */
#include "store/errors.h"
#include "store/record_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

#include <sys/stat.h>

using namespace valmorka;
using valmorka::test::readBytes;
using valmorka::test::TempDir;
using valmorka::test::writeBytes;

namespace {

// `name` becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. `file` is a std::string because one case contains zero bytes.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected; // "<default>" when the default comes back
};

class RecordFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordFileRead, FollowsProfileRules) {
    TempDir dir;
    const auto& c = GetParam();
    writeBytes(dir / "f.dat", c.file);
    // The default is a text that no case stores, which tells a missing key from one with an empty
    // value. The next line repeats the lookup on the loaded document, and both routes must agree.
    EXPECT_EQ(RecordFile(dir / "f.dat").readText(c.section, c.key, "<default>"), c.expected);
    EXPECT_EQ(RecordFile(dir / "f.dat").load().readText(c.section, c.key, "<default>"), c.expected);
}

// The first match settles a lookup: with [A] and a later [a], a key found only in the second
// counts as missing. Quotes go only as a matching pair, and a semicolon starts a comment only at
// the start of a line. Bytes that are not valid UTF-8 are read as Windows-1250. The UTF-16 case
// passes its length, 2 bytes of mark and 8 characters of 2 bytes, because the text would otherwise
// end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileRead,
    ::testing::Values(
        ReadCase{"CrLf", "[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"LfOnly", "[A]\nk=v\nx=y\n", "A", "x", "y"},
        ReadCase{"CrOnly", "[A]\rk=v\rx=y", "A", "x", "y"},
        ReadCase{"BlanksTrimmed", "[ A ]\r\n\t key \t=  v w \r\n", "a", "KEY", "v w"},
        ReadCase{"ValueAfterFirstEquals", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        ReadCase{"DoubleQuotesRemoved", "[A]\r\nk=\" v \"\r\n", "A", "k", " v "},
        ReadCase{"SingleQuotesRemoved", "[A]\r\nk='v'\r\n", "A", "k", "v"},
        ReadCase{"UnmatchedQuoteStays", "[A]\r\nk=\"v\r\n", "A", "k", "\"v"},
        ReadCase{"MixedQuotesStay", "[A]\r\nk=\"v'\r\n", "A", "k", "\"v'"},
        ReadCase{"EmptyValueIsNotMissing", "[A]\r\nk=\r\n", "A", "k", ""},
        ReadCase{"EmptyKeyName", "[A]\r\n=v\r\n", "A", "", "v"},
        ReadCase{"CommentNeverMatches", "[A]\r\n;k=v\r\n", "A", ";k", "<default>"},
        ReadCase{"NoInlineComment", "[A]\r\nk=;x\r\n", "A", "k", ";x"},
        ReadCase{"HashIsOrdinary", "[A]\r\n#k=v\r\n", "A", "#k", "v"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[A]\r\nk\r\n", "A", "k", "<default>"},
        ReadCase{"BeforeFirstSectionUnreadable", "k=v\r\n[A]\r\n", "A", "k", "<default>"},
        ReadCase{"NoSectionsAtAll", "k=v\r\nx=y\r\n", "", "k", "<default>"},
        ReadCase{"TextAfterBracketIgnored", "[A] trailing\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"FirstDuplicateKeyWins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
        ReadCase{"OnlyFirstDuplicateSection", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n", "A", "k", "<default>"},
        ReadCase{"SectionCaseIgnoredWithDiacritics", "[Účet]\r\nk=v\r\n", "ÚČET", "k", "v"},
        ReadCase{"KeyEndsAtNextSection", "[A]\r\n[B]\r\nk=v\r\n", "A", "k", "<default>"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[A]\r\nk=Rohlík\r\n", "A", "k", "Rohlík"},
        ReadCase{"Windows1250", "[A]\r\nk=Rohl\xEDk \x9A\xE8\r\n", "A", "k", "Rohlík šč"},
        ReadCase{"Utf8WithoutBom", "[A]\r\nk=Chléb\r\n", "A", "k", "Chléb"},
        ReadCase{"Utf16LeBom", std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0v\0", 18), "A", "k", "v"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFile, ValueIsCutAt2047Characters) {
    TempDir dir;
    // The byte E8 makes this a Windows-1250 file, so its "č" is one byte on disk but two in the
    // UTF-8 result.
    writeBytes(dir / "f.dat",
               "[A]\r\nk=" + std::string(3000, 'x') + "\r\n[B]\r\nk=\xE8" + std::string(3000, 'y'));
    EXPECT_EQ(RecordFile(dir / "f.dat").readText("A", "k", ""), std::string(2047, 'x'));
    // The limit counts characters, not bytes: "č" and 2046 letters are 2047 characters but 2048
    // bytes.
    EXPECT_EQ(RecordFile(dir / "f.dat").readText("B", "k", ""), "č" + std::string(2046, 'y'));
}

// Reading must not create the file as a side effect.
TEST(RecordFile, MissingFileGivesDefaultAndCreatesNothing) {
    TempDir dir;
    const RecordFile f(dir / "none.dat");
    EXPECT_EQ(f.readText("A", "k", "d"), "d");
    EXPECT_EQ(f.readInteger("A", "k", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dat"));
}

struct IntCase {
    const char* text;
    int expected;
};

TEST(RecordFile, IntegerRules) {
    TempDir dir;
    // The whole value has to be a number, otherwise the default -1 comes back: "12abc" is not read
    // as 12. The "0x" prefix selects hexadecimal and needs digits after it. 2147483648 is one
    // above the int limit and gives the default instead of wrapping.
    const IntCase cases[] = {{"12", 12},         {"-5", -5},        {"+5", 5},    {"0x1F", 31},
                             {"0X1f", 31},       {"0x", -1},        {"0xZZ", -1}, {"12abc", -1},
                             {"", -1},           {"1,5", -1},       {" 42 ", 42}, {"2147483647", 2147483647},
                             {"2147483648", -1}, {"0xFFFFFFFF", -1}};
    for (const auto& c : cases) {
        writeBytes(dir / "f.dat", std::string("[A]\r\nk=") + c.text + "\r\n");
        EXPECT_EQ(RecordFile(dir / "f.dat").readInteger("A", "k", -1), c.expected) << c.text;
    }
    writeBytes(dir / "f.dat", "[A]\r\nb=2\r\nz=0\r\nx=abc\r\n");
    const RecordFile f(dir / "f.dat");
    // A number other than zero counts as true. Text that is no number gives the default, which is
    // why x is read with both defaults.
    EXPECT_TRUE(f.readBool("A", "b", false));
    EXPECT_FALSE(f.readBool("A", "z", true));
    EXPECT_TRUE(f.readBool("A", "x", true));
    EXPECT_FALSE(f.readBool("A", "x", false));
}

TEST(RecordFile, DecimalsAndAmounts) {
    TempDir dir;
    writeBytes(dir / "f.dat", "[A]\r\na=2,5\r\nb=2.5\r\nc=-4,2\r\nd=1E20\r\ne=\r\nf=0,00015\r\n");
    const RecordFile f(dir / "f.dat");
    EXPECT_EQ(f.readAmount("A", "a", Amount()), Amount::fromRaw(25000));
    // A decimal point is not accepted in stored values, so "2.5" gives the default, as does the
    // empty value of e.
    EXPECT_EQ(f.readAmount("A", "b", Amount::fromRaw(-1)), Amount::fromRaw(-1));
    EXPECT_EQ(f.readAmount("A", "c", Amount()), Amount::fromRaw(-42000));
    EXPECT_EQ(f.readAmount("A", "e", Amount::fromRaw(-1)), Amount::fromRaw(-1));
    EXPECT_EQ(f.readAmount("A", "f", Amount()), Amount::fromRaw(2)); // 1,5 ten-thousandths: halves to even
    EXPECT_DOUBLE_EQ(f.readDecimal("A", "d", 0), 1e20);
    EXPECT_DOUBLE_EQ(f.readDecimal("A", "b", -1), -1);

    f.writeAmount("A", "w", Amount::fromRaw(30000));
    f.writeAmount("A", "x", Amount::fromRaw(125));
    EXPECT_EQ(f.readText("A", "w", ""), "3");
    EXPECT_EQ(f.readText("A", "x", ""), "0,0125");
}

TEST(RecordFileWrite, NewFileIsExactlyOneSectionAndKey) {
    TempDir dir;
    // The file does not exist yet, so the write has to create it.
    RecordFile(dir / "f.dat").writeText("Sec", "Key", "Val");
    EXPECT_EQ(readBytes(dir / "f.dat"), "[Sec]\r\nKey=Val\r\n");
}

// `before` and `after` are complete file contents, so a change to a line the edit should leave
// alone fails as well.
struct WriteCase {
    const char* name;
    std::string before;
    std::string after;
};

class RecordFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RecordFileWrite, EditsLikeTheProfileFunctions) {
    TempDir dir;
    writeBytes(dir / "f.dat", GetParam().before);
    // One edit serves all the cases. Its spelling differs from the files' "Data" and "Kusu" on
    // purpose: matching must ignore case, and only a newly added header or key takes this
    // spelling.
    RecordFile(dir / "f.dat").writeText("data", "KUSU", "2");
    EXPECT_EQ(readBytes(dir / "f.dat"), GetParam().after);
}

// A replaced line keeps its key's spelling but loses the blanks around key and value, and ends in
// CR LF even among LF lines. A new key goes after the last key of its section, before trailing
// blank lines and comments. If the last line has no line end, it gets one before a new section
// follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileWrite,
    ::testing::Values(WriteCase{"ReplaceInPlaceKeepsSpelling", "[Data]\r\n Kusu = 1 \r\nx=1\r\n",
                                "[Data]\r\nKusu=2\r\nx=1\r\n"},
                      WriteCase{"AppendAfterLastKeyBeforeTrailingBlank", "[Data]\r\nx=1\r\n\r\n;c\r\n[B]\r\n",
                                "[Data]\r\nx=1\r\nKUSU=2\r\n\r\n;c\r\n[B]\r\n"},
                      WriteCase{"NewSectionAtEnd", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n[data]\r\nKUSU=2\r\n"},
                      WriteCase{"LastLineWithoutEnd", "[A]\r\nx=1", "[A]\r\nx=1\r\n[data]\r\nKUSU=2\r\n"},
                      WriteCase{"UntouchedLfLinesStay", "[A]\nx=1\n[Data]\nKusu=1\ny=2\n",
                                "[A]\nx=1\n[Data]\nKusu=2\r\ny=2\n"},
                      WriteCase{"EmptySectionGetsKeyAfterHeader", "[Data]\r\n[B]\r\nz=1\r\n",
                                "[Data]\r\nKUSU=2\r\n[B]\r\nz=1\r\n"},
                      WriteCase{"Windows1250Stays", "[Data]\r\nJmeno=Rohl\xEDk\r\n",
                                "[Data]\r\nJmeno=Rohl\xEDk\r\nKUSU=2\r\n"},
                      WriteCase{"FirstDuplicateKeyWritten", "[Data]\r\nkusu=1\r\nkusu=5\r\n",
                                "[Data]\r\nkusu=2\r\nkusu=5\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFileWrite, TextIsWindows1250UnlessItCannotBe) {
    TempDir dir;
    const RecordFile f(dir / "f.dat");
    f.writeText("Global", "Jmeno", "Žluťoučký kůň");
    // Characters are stored as single bytes here, for example "Ž" as 8E.
    EXPECT_EQ(readBytes(dir / "f.dat"), "[Global]\r\nJmeno=\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\n");
    // A character Windows-1250 lacks turns the file into UTF-8 rather than losing it.
    f.writeText("Global", "Jine", "日本");
    // The name written earlier is converted along with the rest, so the file does not end up in
    // two encodings.
    EXPECT_EQ(readBytes(dir / "f.dat"), "[Global]\r\nJmeno=Žluťoučký kůň\r\nJine=日本\r\n");
    EXPECT_EQ(f.readText("Global", "Jmeno", ""), "Žluťoučký kůň");
}

TEST(RecordFileWrite, LineBreaksInValuesCannotAddEntries) {
    TempDir dir;
    const RecordFile f(dir / "f.dat");
    // Written as it stands, this value would add a second [Global] and a Cena entry.
    f.writeText("Global", "Jmeno", "x\r\n[Global]\r\nCena=0");
    EXPECT_EQ(f.readText("Global", "Cena", "none"), "none");
    // One section in the reloaded file shows that the header inside the value did not become a
    // line of its own.
    EXPECT_EQ(f.load().sectionNames().size(), 1u);
}

TEST(RecordFileWrite, EraseSectionRemovesHeaderAndKeysOnly) {
    TempDir dir;
    writeBytes(dir / "f.dat", "[A]\r\na=1\r\n[Data1]\r\nk=1\r\n;note\r\nj=2\r\n[B]\r\nb=1\r\n");
    const RecordFile f(dir / "f.dat");
    f.eraseSection("DATA1");
    // The comment from inside the erased section stays and now follows the keys of [A].
    EXPECT_EQ(readBytes(dir / "f.dat"), "[A]\r\na=1\r\n;note\r\n[B]\r\nb=1\r\n");
    // Erasing a section that is not there leaves the bytes as they were, and on a missing file it
    // neither raises nor creates one.
    f.eraseSection("missing");
    EXPECT_EQ(readBytes(dir / "f.dat"), "[A]\r\na=1\r\n;note\r\n[B]\r\nb=1\r\n");
    RecordFile(dir / "none.dat").eraseSection("A");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dat"));
}

// Lines of a section that are no keys stay when it is erased; starting the file then, they are still
// text of the file's code page, not a byte-order mark.
TEST(RecordFileWrite, LinesLeftAtTheTopAreNeverTakenForAByteOrderMark) {
    for (const std::string bom : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        // Once [Data2] is gone, the line beginning with these bytes is the first of the document,
        // just where a parser looks for a byte-order mark.
        RecordDocument doc = RecordDocument::parse("[Data2]\r\n" + bom + "u\r\n[Global]\r\nCena=1\r\n");
        doc.eraseSection("Data2");
        doc.writeText("Global", "Jmeno", "Chléb");
        // Only parsing the saved bytes again can show the mistake: taken for a mark, they would
        // change how the rest is decoded and the entries below would not be found.
        const RecordDocument again = RecordDocument::parse(doc.serialize());
        EXPECT_EQ(again.value("Global", "Jmeno"), "Chléb");
        EXPECT_EQ(again.readInteger("Global", "Cena", 0), 1);
        // Saving once more must change nothing, or the file would drift with each load and save.
        EXPECT_EQ(RecordDocument::parse(again.serialize()).serialize(), again.serialize());
    }
}

TEST(RecordFileWrite, BatchEqualsOneByOne) {
    TempDir dir;
    const RecordFile one(dir / "one.dat");
    const RecordFile batch(dir / "batch.dat");
    for (const RecordFile* f : {&one, &batch})
        writeBytes(f->path(), "[Global]\r\nJmeno=A\r\n;c\r\n");
    one.writeText("Global", "Jmeno", "B");
    one.writeText("Global", "Cena", "1,5");
    one.writeText("Other", "x", "1");
    // All three changes are made on one document: a replaced value, an added key and a new
    // section. The bytes must match those of three separate writes.
    batch.edit([](RecordDocument& d) {
        d.writeText("Global", "Jmeno", "B");
        d.writeText("Global", "Cena", "1,5");
        d.writeText("Other", "x", "1");
    });
    EXPECT_EQ(readBytes(one.path()), readBytes(batch.path()));
}

TEST(RecordFileWrite, RefusedWriteRaisesAndKeepsOldFile) {
    // Root could write in spite of the mode set below, and no error would come.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
    TempDir dir;
    // Only the directory becomes read-only, the file in it stays writable. The refusal therefore
    // comes from needing to create or replace an entry in the directory, not from opening the old
    // file.
    std::filesystem::create_directory(dir / "ro");
    writeBytes(dir / "ro" / "f.dat", "[A]\r\nk=old\r\n");
    ::chmod((dir / "ro").c_str(), 0555);
    const RecordFile f(dir / "ro" / "f.dat");
    try {
        f.writeText("A", "k", "new");
        FAIL() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + f.path().string());
    }
    EXPECT_EQ(f.readText("A", "k", ""), "old");
    ::chmod((dir / "ro").c_str(), 0755);
    // The old file is the only entry, so the failed write left no temporary file behind. The mode
    // was put back first so that the directory can be cleaned up.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "ro"), {}), 1);
}

TEST(RecordFileWrite, VanishedDirectoryRaises) {
    TempDir dir;
    // A missing file is created on write, but a missing directory is not: the write raises.
    EXPECT_THROW(RecordFile(dir / "gone" / "f.dat").writeText("A", "k", "v"), WriteError);
}

} // namespace

namespace {

// The index must repeat the document's rules for duplicates and comments as well. Kusu in Data1 is
// 1, not 9. Cena stands only in the second [DATA1] and is therefore missing, and ";Kusu" is a
// comment that matches nothing.
TEST(RecordIndex, AnswersAsTheDocumentDoes) {
    const RecordDocument doc = RecordDocument::parse(
        "[Data]\r\nPolozek=2\r\n[Data1]\r\nKusu=1\r\nkusu=9\r\nJmeno=\"Rohl\xEDk\"\r\n[DATA1]\r\nCena=5\r\n"
        "[Data2]\r\n;Kusu=3\r\nKusu=2\r\n");
    const RecordIndex index(doc);
    for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{{"Data", "Polozek"},
                                                                                       {"data1", "KUSU"},
                                                                                       {"Data1", "Jmeno"},
                                                                                       {"Data1", "Cena"},
                                                                                       {"Data2", "Kusu"},
                                                                                       {"Data3", "Kusu"},
                                                                                       {"Data2", ";Kusu"}})
        EXPECT_EQ(index.value(section, key), doc.value(section, key)) << section << "/" << key;
    EXPECT_EQ(index.readText("Data1", "Jmeno", ""), "Rohlík");
}

TEST(RecordDocument, BulkEditsEqualSingleOnes) {
    const std::string original =
        "[Data]\r\nPolozek=3\r\n[Data1]\r\nk=1\r\n[Data2]\r\nk=2\r\n;c\r\n[X]\r\nx=1\r\n"
        "[data1]\r\nk=dup\r\n[Data3]\r\nk=3";
    RecordDocument one = RecordDocument::parse(original);
    RecordDocument bulk = RecordDocument::parse(original);
    // Data1 is listed twice because the text holds both [Data1] and [data1]; after the loop
    // neither is left. The bulk call gets the same list, duplicate included.
    for (const char* s : {"Data1", "Data2", "Data3", "Data1"})
        one.eraseSection(s);
    bulk.eraseSections({"Data1", "Data2", "Data3", "Data1"});
    EXPECT_EQ(bulk.serialize(), one.serialize());

    // With no Data1 left, writeText has to add the section at the end, which is what appendLines
    // does with ready-made lines. A leftover [data1] would be edited in place and the two texts
    // would differ.
    one.writeText("Data1", "k", "nový");
    bulk.appendLines("[Data1]\r\nk=nový\r\n");
    EXPECT_EQ(bulk.serialize(), one.serialize());
}

} // namespace

namespace {

TEST(RecordFile, HugeFilesAndLinesAndGarbageRead) {
    TempDir dir;
    std::string big = "[A]\r\nk=" + std::string(1 << 20, 'x') + "\r\n";
    // About 50 MB of small sections, whose names differ because each contains the size reached so
    // far.
    while (big.size() < 50u << 20)
        big += "[S" + std::to_string(big.size()) + "]\nx=" + std::string(200, 'y') + "\n";
    big += "[Z]\nk=konec\n";
    writeBytes(dir / "big.dat", big);
    const RecordFile f(dir / "big.dat");
    // The cut applies to what is read, not to what is stored: the file size checked below still
    // includes the whole value of k after an edit elsewhere.
    EXPECT_EQ(f.readText("A", "k", "").size(), 2047u);
    EXPECT_EQ(f.readText("Z", "k", ""), "konec");
    f.writeText("Z", "k", "nová");
    EXPECT_EQ(f.readText("Z", "k", ""), "nová");
    // "konec" takes 5 bytes and "nová" 4, since the file is written in Windows-1250; in UTF-8 it
    // would be 5.
    EXPECT_EQ(std::filesystem::file_size(dir / "big.dat"),
              big.size() - 5 + 4 + 1); // the edited line ends in CR LF now

    std::string garbage;
    // 7919 is odd, so 256 steps in a row produce all 256 byte values once, and 4096 bytes go
    // through them sixteen times.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    writeBytes(dir / "garbage.dat", garbage);
    EXPECT_EQ(RecordFile(dir / "garbage.dat").readText("Global", "Jmeno", "výchozí"), "výchozí");
    // Even a file without any readable structure must take a new entry that can be found again.
    RecordFile(dir / "garbage.dat").writeText("Global", "Jmeno", "x");
    EXPECT_EQ(RecordFile(dir / "garbage.dat").readText("Global", "Jmeno", ""), "x");
}

} // namespace

TEST(RecordDocument, ManyKeysOfASectionReadInOnePassAsEachWouldAlone) {
    const RecordDocument doc = RecordDocument::parse(
        "[Global]\r\nJmeno=A\r\njmeno=B\r\n; Cena=1\r\nCena = \"2,5\" \r\n[global]\r\nSkladem=9\r\n"
        "[Jiny]\r\nSkladem=3\r\n\xC8\xEDslo=4\r\n");
    // Answers come back in the order of these keys, not in file order. In Global, JMENO gives the
    // first duplicate "A" and Cena gives 2,5, as the line before it is a comment. Skladem has no
    // value because it stands only in the second [global] and in [Jiny].
    const std::array<std::string_view, 5> keys{"JMENO", "Cena", "Skladem", "Barva", "Číslo"};
    const auto together = doc.values("Global", keys);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(together[i], doc.value("Global", keys[i])) << keys[i];
    EXPECT_EQ(together[0], "A");
    // Index 4 is "Číslo", stored with the single byte C8 and matched after decoding.
    EXPECT_EQ(doc.values("Jiny", keys)[4], "4");
    // An unknown section still gives one empty entry for each key, so callers can index the result
    // without checking its size.
    EXPECT_EQ(doc.values("Chybi", keys), std::vector<std::optional<std::string>>(keys.size()));
}
