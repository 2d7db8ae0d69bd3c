#include "reports/read_ahead.h"
#include "reports/report_file.h"
#include "reports/table_export.h"

#include "store/atomic_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace valmorka;
using namespace valmorka::test;

namespace {

void expectSameTable(const Table& made, const Table& read, const std::string& what) {
    EXPECT_EQ(made.header, read.header) << what;
    EXPECT_EQ(made.kinds, read.kinds) << what;
    ASSERT_EQ(made.rows.size(), read.rows.size()) << what;
    for (size_t i = 0; i < read.rows.size(); ++i)
        ASSERT_EQ(made.rows[i], read.rows[i]) << what << ", row " << i;
}

} // namespace

// The grid made with the file must be the one a reading of the file gives, and the bytes those the
// report file has always had, for names that the file's lines or its encoding change on the way back:
// whether the text is made in memory or written in chunks, and whether the odd name comes before or
// after a chunk was written.
TEST(ReportText, BytesAndGridAreThoseOfTheFileReadBack) {
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"Czech letters", "Žluťoučký kůň"},
        {"separator and quotes", "A;B \"C\""},
        {"leading quote", "\"uvozovka"},
        {"line break", "dva\r\nřádky"},
        {"lone line feed", "dva\nřádky"},
        {"outside Windows-1250: UTF-8", "smajlík 😀"},
        {"invalid UTF-8", "rozbité \xC5"},
        {"Windows-1250 bytes that are valid UTF-8", "Ĺľ"}, // C5 BE reads as "ž"
    };
    for (const auto& c : cases) {
        for (const size_t before : {size_t{3}, size_t{5000}}) { // 5,000 lines are over a chunk of 1 MB
            const std::string what = std::string(c.what) + ", " + std::to_string(before) + " lines before";
            std::vector<std::vector<std::string>> lines;
            for (size_t i = 0; i < before; ++i)
                lines.push_back({"", "859" + std::to_string(i), std::string(250, 'r'), "2", "3,5", "7"});
            lines.push_back({"", "1", c.name, "1", "1", "1"});
            lines.push_back({"", "2", "Máslo", "1", "1", "1"});

            TempDir dir;
            const ReportFile file(dir.path(), Report::Goods);
            std::vector<std::string> texts;
            for (const auto& l : lines)
                texts.push_back(reportLine(l));
            file.write(texts);
            const std::string bytes = *file.bytes();
            const Table read = *file.readTable();

            ReportText inMemory(Report::Goods);
            for (const auto& l : lines)
                inMemory.add(l);
            const ReportText::Made made = std::move(inMemory).finish();
            EXPECT_EQ(made.bytes, bytes) << what;
            expectSameTable(made.table, read, what + ", in memory");

            std::optional<ReportText::Made> streamed;
            StagedFile staged(dir / "Grid2.csv", [&](StagedWrite& out) {
                ReportText text(Report::Goods, &out);
                for (const auto& l : lines)
                    text.add(l);
                streamed = std::move(text).finish();
            });
            staged.install();
            EXPECT_EQ(readBytes(dir / "Grid2.csv"), bytes) << what;
            expectSameTable(streamed->table, read, what + ", into a file");
        }
    }
}

// Exports written in chunks are the same bytes as made whole, also when the cell that decides the CSV's
// encoding comes after the first chunk.
TEST(ReportText, ExportsWrittenInChunksAreTheWholeExport) {
    for (const std::string last : {"Máslo", "smajlík 😀"}) {
        Table t;
        t.header = splitReportLine(reportInfo(Report::Goods).header);
        t.kinds = reportInfo(Report::Goods).kinds;
        for (int i = 0; i < 30000; ++i)
            t.rows.push_back({std::to_string(i + 1), "859" + std::to_string(i), "Rohlík", "2", "3,5", "7"});
        t.rows.push_back({"30001", "1", last, "1", "1", "1"});
        TempDir dir;
        writeExport(dir / "a.csv", t, ExportFormat::Csv);
        writeExport(dir / "a.rtf", t, ExportFormat::Rtf);
        EXPECT_EQ(readBytes(dir / "a.csv"), tableCsv(t)) << last;
        EXPECT_EQ(readBytes(dir / "a.rtf"), tableRtf(t)) << last;
    }
}

// Items are used in order, each once; a read that fails stops the use at that item, after all those
// before it, as one thread reading them would.
TEST(ReadAhead, UsesInOrderAndFailsAtTheFirstFailingItem) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{1024}, size_t{5000}}) {
        std::vector<size_t> used;
        readAhead<size_t>(
            count, [](size_t i) { return i * 2; },
            [&](size_t i, size_t v) {
                EXPECT_EQ(v, i * 2);
                used.push_back(i);
            });
        ASSERT_EQ(used.size(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(used[i], i);
    }
    std::vector<size_t> used;
    try {
        readAhead<size_t>(
            5000,
            [](size_t i) -> size_t {
                if (i == 3000 || i == 4500) throw std::runtime_error(std::to_string(i));
                return i;
            },
            [&](size_t i, size_t) { used.push_back(i); });
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "3000");
    }
    EXPECT_EQ(used.size(), 3000u);
}
