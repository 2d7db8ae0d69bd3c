#include "store/csv.h"

#include <gtest/gtest.h>

using namespace valmorka;

namespace {

using Fields = std::vector<std::string>;

std::vector<Fields> fieldsOf(std::string_view text, const CsvDialect& dialect) {
    std::vector<Fields> out;
    for (auto& r : parseCsv(text, dialect))
        out.push_back(std::move(r.fields));
    return out;
}

} // namespace

TEST(Csv, TheTwoDialectsReadTheSameTextTheirOwnWay) {
    struct Case {
        const char* text;
        std::vector<Fields> priceList;
        std::vector<Fields> report;
    } cases[] = {
        {"a;b;\r\n", {{"a", "b", ""}}, {{"a", "b"}}},
        {" a ; b\r\n", {{"a", "b"}}, {{" a ", " b"}}},
        {"a\r\n\r\nb\n", {{"a"}, {"b"}}, {{"a"}, {}, {"b"}}},
        {";\r\n", {{"", ""}}, {{""}}},
        {"\"x;\"\"y\"\" \" z;2\r\n", {{"x;\"y\" z", "2"}}, {{"x;\"y\"  z", "2"}}},
        {"\"two\r\nlines\";1\r\nnext",
         {{"two\r\nlines", "1"}, {"next"}},
         {{"two"}, {"lines\"", "1"}, {"next"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fieldsOf(c.text, kPriceListCsv), c.priceList) << c.text;
        EXPECT_EQ(fieldsOf(c.text, kReportCsv), c.report) << c.text;
    }
    // Records know the line they start on, also after a quoted line break.
    const auto records = parseCsv("\"a\nb\";1\r\n\r\nc", kPriceListCsv);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].line, 4u);
}

// A quote that nothing closes takes only the rest of its line, not the rest of the file.
TEST(Csv, AnUnclosedQuoteEndsWithItsLine) {
    const auto records = parseCsv("a;1\r\nb;\"Chléb 1\r\nc;3\r\n\"d\"\"\r\ne;5", kPriceListCsv);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].unclosedQuote, 0u);
    EXPECT_EQ(records[1].fields, (Fields{"b", "\"Chléb 1"}));
    EXPECT_EQ(records[1].unclosedQuote, 2u);
    EXPECT_EQ(records[2].fields, (Fields{"c", "3"}));
    EXPECT_EQ(records[2].line, 3u);
    // The second quote of that line opens a field that is never closed either.
    EXPECT_EQ(records[3].line, 4u);
    EXPECT_EQ(records[3].unclosedQuote, 4u);
    EXPECT_EQ(records[4].fields, (Fields{"e", "5"}));
    EXPECT_EQ(records[4].line, 5u);
    // A closed quote over two lines is still one field.
    EXPECT_EQ(parseCsv("\"a\r\nb\";1", kPriceListCsv)[0].unclosedQuote, 0u);
}

TEST(Csv, WrittenFieldsReadBackInTheirDialect) {
    const Fields awkward{"", "Mléko \"plné\"", "a;b", "\"q", " pad ", "x"};
    for (const CsvDialect* d : {&kPriceListCsv, &kReportCsv}) {
        const auto back = parseCsv(formatCsvRecord(awkward, *d) + "\r\n", *d);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].fields, awkward);
    }
    EXPECT_EQ(formatCsvRecord(awkward, kReportCsv), ";Mléko \"plné\";\"a;b\";\"\"\"q\"; pad ;x;");
    EXPECT_EQ(formatCsvRecord(awkward, kPriceListCsv),
              ";\"Mléko \"\"plné\"\"\";\"a;b\";\"\"\"q\";\" pad \";x");
}
