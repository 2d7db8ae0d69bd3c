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
