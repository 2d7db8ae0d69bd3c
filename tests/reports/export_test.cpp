#include "reports/report_file.h"
#include "reports/table_export.h"

#include "office_readers.h"
#include "store/csv.h"
#include "store/decimal.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/fault_injection.h"
#include "store/list_file.h"
#include "store/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// A movement grid with what exports trip over: Czech letters, separators and quotes in names, RTF's
// own control characters, a code with leading zeros, a short total row, numbers in exponent form,
// dates at both ends of the range and a text in the date column.
Table awkwardTable() {
    Table t;
    t.header = splitReportLine(reportInfo(Report::Movement).header);
    t.kinds = reportInfo(Report::Movement).kinds;
    t.rows = {
        {"1", "8594001", "Rohlík", "01.03.2017 14:23:05", "3", "3,5", "10,5", "15%"},
        {"2", "0012", "Žluťoučký kůň; \"úpěl\"", "01.01.1970 00:00:00", "-0,5", "0,3333", "-0,16665", "21%"},
        {"3", "DIRECT", "{ř\\ž} a\tb", "31.12.2037 23:59:59", "1E-5", "123456789012,345", "0", "0%"},
        {"4", "", "", "Celkem:", "2,5", "", "10,33335"}};
    return t;
}

// Many strings and long ones, so that the shared strings run over several records and strings of one
// and two bytes a character are split between records.
Table longStringsTable() {
    Table t;
    t.header = {"Č.:", "Text:"};
    t.kinds = {CellKind::Number, CellKind::Text};
    for (int i = 1; i <= 3000; ++i)
        t.rows.push_back(
            {std::to_string(i), "Zboží číslo " + std::to_string(i) + (i % 3 ? " ěščřžýáíé" : "")});
    std::string czech;
    for (int i = 0; i < 5000; ++i)
        czech += "ř";
    t.rows.push_back({"3001", czech});
    t.rows.push_back({"3002", std::string(9000, 'a') + "konec"});
    t.rows.push_back({"3003", "Zboží číslo 1 ěščřžýáíé"}); // the same string once more
    return t;
}

std::string number15(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// The lines xls_cells.py prints for `rows` of `t` on sheet `sheet`.
std::string xlrdExpected(const Table& t, const std::string& sheet, size_t first, size_t last) {
    const size_t columns = t.columnCount();
    std::string out;
    auto line = [&](const std::vector<std::string>& cells, bool header) {
        out += sheet;
        for (size_t c = 0; c < columns; ++c) {
            const std::string v = c < cells.size() ? cells[c] : "";
            out += '\t';
            if (v.empty()) {
                out += "e:";
            } else if (!header && t.kind(c) == CellKind::Number && parseDecimal(v)) {
                out += "n:" + number15(*parseDecimal(v));
            } else if (!header && t.kind(c) == CellKind::DateTime && v[2] == '.') {
                out += "d:" + v;
            } else {
                out += "t:" + v;
            }
        }
        out += '\n';
    };
    line(t.header, true);
    for (size_t i = first; i < last; ++i)
        line(t.rows[i], false);
    return out;
}

// A semicolon CSV as LibreOffice writes it (text quoted, quotes doubled).
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            cell += c;
        }
    }
    if (!cell.empty() || !row.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// LibreOffice shows a cell as its locale does: numbers with a decimal point, exponents its own way.
void expectSameCells(const Table& t, const std::vector<std::vector<std::string>>& office) {
    const size_t columns = t.columnCount();
    ASSERT_EQ(office.size(), t.rows.size() + 1);
    for (size_t r = 0; r < office.size(); ++r) {
        const auto& expected = r == 0 ? t.header : t.rows[r - 1];
        for (size_t c = 0; c < columns; ++c) {
            const std::string want = c < expected.size() ? expected[c] : "";
            const std::string got = c < office[r].size() ? office[r][c] : "";
            const auto number = r > 0 && t.kind(c) == CellKind::Number ? parseDecimal(want) : std::nullopt;
            if (number) {
                const double v = std::strtod(got.c_str(), nullptr);
                EXPECT_NEAR(v, *number, std::fabs(*number) * 1e-12)
                    << "row " << r << " column " << c << ": " << got;
            } else {
                EXPECT_EQ(got, want) << "row " << r << " column " << c;
            }
        }
    }
}

} // namespace

TEST(Exports, CsvQuotesOnlyWhatNeedsItAndKeepsWindows1250) {
    const Table t = awkwardTable();
    EXPECT_EQ(cp1250ToUtf8(tableCsv(t)),
              "Č.:;EAN:;Jméno zboží:;Datum a čas prodeje:;Kusů:;Cena:;Celkem:;Sazba DPH:\r\n"
              "1;8594001;Rohlík;01.03.2017 14:23:05;3;3,5;10,5;15%\r\n"
              "2;0012;\"Žluťoučký kůň; \"\"úpěl\"\"\";01.01.1970 00:00:00;-0,5;0,3333;-0,16665;21%\r\n"
              "3;DIRECT;{ř\\ž} a\tb;31.12.2037 23:59:59;1E-5;123456789012,345;0;0%\r\n"
              "4;;;Celkem:;2,5;;10,33335;\r\n");
    Table other;
    other.header = {" mezera", "řádek\nzlom", "€ a 😀"};
    EXPECT_EQ(tableCsv(other), "\xEF\xBB\xBF\" mezera\";\"řádek\nzlom\";€ a 😀\r\n"); // UTF-8 for the emoji
}

TEST(Exports, ReportLinesRoundTripNamesWithSeparatorsAndQuotes) {
    const std::vector<std::string> fields{"", "a;b", "\"uvozovky\"", "x\"y", ""};
    const std::string line = reportLine(fields);
    EXPECT_EQ(line, ";\"a;b\";\"\"\"uvozovky\"\"\";x\"y;;");
    EXPECT_EQ(splitReportLine(line), fields);
    EXPECT_EQ(splitReportLine(";8594001;Rohlík;3;"),
              (std::vector<std::string>{"", "8594001", "Rohlík", "3"}));
    EXPECT_EQ(splitReportLine("Č.:;EAN:"), (std::vector<std::string>{"Č.:", "EAN:"}));
}

TEST(Exports, RtfIsOneTableWithUnicodeEscapes) {
    const std::string rtf = tableRtf(awkwardTable());
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1250")) << rtf.substr(0, 40);
    EXPECT_TRUE(
        std::all_of(rtf.begin(), rtf.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The fallback after each \\u is the letter's Windows-1250 byte.
    EXPECT_NE(rtf.find("Rohl\\u237\\'edk"), std::string::npos);
    EXPECT_NE(rtf.find("\\{\\u345\\'f8\\\\\\u382\\'9e\\} a\\tab b\\cell"), std::string::npos);
    EXPECT_EQ(std::count(rtf.begin(), rtf.end(), '{') - std::count(rtf.begin(), rtf.end(), '}'), 0);
    size_t rows = 0;
    for (size_t at = 0; (at = rtf.find("\\row", at)) != std::string::npos; at += 4)
        ++rows;
    EXPECT_EQ(rows, 5u);
}

// unrtf reads every Czech letter and no word loses its end (with "?" as the fallback it dropped the
// letter after it: "Rohlí" for "Rohlík"). Its text output writes only the low byte of a letter's code
// point (č as CR) whatever the RTF holds, so its HTML output is read.
TEST(Exports, UnrtfShowsEveryCzechLetter) {
    if (!std::filesystem::exists("/usr/bin/unrtf"))
        GTEST_SKIP() << "unrtf není nainstalován; scripts/deps jej instaluje.";
    Table t;
    t.header = {"Č.:", "Jméno zboží:"};
    t.kinds = {CellKind::Number, CellKind::Text};
    const std::vector<std::string> words{"Příliš", "žluťoučký",       "kůň",    "úpěl", "ďábelské",
                                         "ódy",    "ĚŠČŘŽÝÁÍÉÚŮĎŤŇÓ", "Rohlík", "Máslo"};
    std::string all;
    for (const auto& w : words)
        all += w + " ";
    t.rows = {{"1", all}, {"2", "Jalapeño papričky"}};
    TempDir dir;
    writeExport(dir / "zbozi.rtf", t, ExportFormat::Rtf);
    const ProcessResult html = runProcess({"/usr/bin/unrtf", "--html", (dir / "zbozi.rtf").string()});
    ASSERT_EQ(html.exitCode, 0) << html.errors;
    const ProcessResult text = runProcess(
        {"/usr/bin/python3", "-c", "import html,sys; sys.stdout.write(html.unescape(sys.stdin.read()))"},
        html.output);
    ASSERT_EQ(text.exitCode, 0) << text.errors;
    for (const auto& w : words)
        EXPECT_NE(text.output.find(w), std::string::npos) << w << "\n" << text.output;
    EXPECT_NE(text.output.find("Jalapeño papričky"), std::string::npos) << text.output;
    EXPECT_NE(readBytes(dir / "zbozi.rtf").find("Jalape\\u241\\'3fo"),
              std::string::npos); // no Windows-1250 ñ
}

TEST(Exports, XlsCellsReadBackByXlrdCellForCell) {
    TempDir dir;
    for (const Table& t : {awkwardTable(), longStringsTable()}) {
        const fs::path file = dir / "sesit.xls";
        writeExport(file, t, ExportFormat::Xls);
        const ProcessResult r = xlrdCells(file);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(r.output, xlrdExpected(t, "List1", 0, t.rows.size()));
    }
}

TEST(Exports, XlsGoesOnToFurtherSheetsPastTheRowLimit) {
    TempDir dir;
    Table t;
    t.header = {"Č.:", "EAN:", "Kusů:"};
    t.kinds = {CellKind::Number, CellKind::Text, CellKind::Number};
    for (int i = 1; i <= 70000; ++i)
        t.rows.push_back({std::to_string(i), "kód " + std::to_string(i % 500), formatDecimal(i / 8.0)});
    writeExport(dir / "velky.xls", t, ExportFormat::Xls);
    const ProcessResult r = xlrdCells(dir / "velky.xls");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, xlrdExpected(t, "List1", 0, 65535) + xlrdExpected(t, "List2", 65535, 70000));
}

// The workbook is written into the file as it is made, in several writes: the file holds the same
// bytes as the workbook made in memory, and a write the disk refuses anywhere leaves the former file
// and no temporary file beside it.
TEST(Exports, XlsWrittenAsItIsMadeIsAllOrNothing) {
    TempDir dir;
    Table t;
    t.header = {"Č.:", "Název:", "Kusů:"};
    t.kinds = {CellKind::Number, CellKind::Text, CellKind::Number};
    for (int i = 1; i <= 70000; ++i)
        t.rows.push_back({std::to_string(i), "Zboží č. " + std::to_string(i % 700), formatDecimal(i / 8.0)});
    const fs::path file = dir / "pohyb.xls";
    writeExport(file, t, ExportFormat::Xls);
    const std::string whole = tableXls(t);
    EXPECT_EQ(readBytes(file), whole);
    ASSERT_GT(whole.size(), 3u << 20);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "předchozí";
    for (int n : {1, 2, 3, 5}) {
        failDataFileCallAt(n, ENOSPC);
        EXPECT_THROW(writeExport(file, t, ExportFormat::Xls), WriteError) << n;
        failDataFileCallAt(0, 0);
        EXPECT_EQ(readBytes(file), "předchozí") << n;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << n;
    }
}

// Ten thousand different texts (the goods report of a large shop): the string table's index stays
// within the limits Excel reads, and every record within its length.
TEST(Exports, XlsOfManyDifferentTextsKeepsEveryRecordWithinItsLimits) {
    TempDir dir;
    Table t;
    t.header = {"EAN:", "Název:"};
    t.kinds = {CellKind::Text, CellKind::Text};
    for (int i = 1; i <= 5000; ++i)
        t.rows.push_back({"859" + std::to_string(1000000 + i), "Zboží č. " + std::to_string(i)});
    writeExport(dir / "zbozi.xls", t, ExportFormat::Xls);
    const ProcessResult records =
        runProcess({"/usr/bin/python3", std::string(VALMORKA_SOURCE_DIR) + "/tests/reports/xls_records.py",
                    (dir / "zbozi.xls").string()});
    ASSERT_EQ(records.exitCode, 0) << records.errors;
    EXPECT_EQ(records.output, "ok\n");
    const ProcessResult cells = xlrdCells(dir / "zbozi.xls");
    ASSERT_EQ(cells.exitCode, 0) << cells.errors;
    EXPECT_EQ(cells.output, xlrdExpected(t, "List1", 0, t.rows.size()));
}

TEST(Exports, LibreOfficeReadsTheXlsWithTheSameCells) {
    if (!sofficeInstalled())
        GTEST_SKIP() << "LibreOffice (soffice) není nainstalován; scripts/deps jej instaluje.";
    TempDir dir;
    const Table tables[] = {awkwardTable(), longStringsTable()};
    writeExport(dir / "pohyb.xls", tables[0], ExportFormat::Xls);
    writeExport(dir / "texty.xls", tables[1], ExportFormat::Xls);
    std::string why;
    const auto csv = sofficeConvert({dir / "pohyb.xls", dir / "texty.xls"},
                                    "csv:Text - txt - csv (StarCalc):59,34,76,1", "csv", dir, why);
    ASSERT_TRUE(csv) << why;
    expectSameCells(tables[0], parseCsv((*csv)[0]));
    expectSameCells(tables[1], parseCsv((*csv)[1]));
}

TEST(Exports, LibreOfficeReadsTheRtfWithTheCellsInOrder) {
    if (!sofficeInstalled())
        GTEST_SKIP() << "LibreOffice (soffice) není nainstalován; scripts/deps jej instaluje.";
    TempDir dir;
    const Table t = awkwardTable();
    writeExport(dir / "pohyb.rtf", t, ExportFormat::Rtf);
    std::string why;
    const auto txt = sofficeConvert({dir / "pohyb.rtf"}, "txt:Text (encoded):UTF8", "txt", dir, why);
    ASSERT_TRUE(txt) << why;
    std::string expected = "\xEF\xBB\xBF";
    for (const auto& row : {t.header, t.rows[0], t.rows[1], t.rows[2], t.rows[3]}) {
        for (size_t c = 0; c < t.columnCount(); ++c)
            expected += (c < row.size() ? row[c] : "") + "\n";
    }
    EXPECT_EQ((*txt)[0], expected + "\n"); // and the empty paragraph after the table
}

// A name that a spreadsheet would take for a formula or a link stays text in every CSV the program
// writes for people; figures, negative ones too, stay figures.
TEST(Exports, CsvCellsThatWouldBeFormulasStayText) {
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://example.invalid\")", "'=HYPERLINK(\"http://example.invalid\")"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+420 777", "'+420 777"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"-7", "-7"},
        {"-0,16665", "-0,16665"},
        {"-7Kč", "-7Kč"},
        {"+5", "+5"},
        {"12,5%", "12,5%"},
        {"Rohlík", "Rohlík"},
        {"'=jen text", "''=jen text"},
        {"'-7", "''-7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spreadsheetText(c.cell), c.written) << c.cell;
        EXPECT_EQ(fromSpreadsheetText(spreadsheetText(c.cell)), c.cell) << c.cell;
    }
}

TEST(Exports, LibreOfficeShowsNamesThatLookLikeFormulasAsText) {
    if (!sofficeInstalled())
        GTEST_SKIP() << "LibreOffice (soffice) není nainstalován; scripts/deps jej instaluje.";
    TempDir dir;
    Table t;
    t.header = {"Č.:", "Jméno zboží:", "Celkem:"};
    t.kinds = {CellKind::Number, CellKind::Text, CellKind::Number};
    t.rows = {{"1", "=1+1", "-7"},
              {"2", "=HYPERLINK(\"http://example.invalid\";\"klik\")", "3,5"},
              {"3", "@A1", "-0,5"}};
    writeExport(dir / "zbozi.csv", t, ExportFormat::Csv);
    std::string why;
    // Read back as LibreOffice shows the cells: a formula would show its value ("2", "klik").
    const auto shown = sofficeConvert({dir / "zbozi.csv"}, "html", "html", dir, why);
    ASSERT_TRUE(shown) << why;
    const std::string& html = (*shown)[0];
    for (const char* text : {"=1+1", "=HYPERLINK", "@A1"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    EXPECT_EQ(html.find(">2<"), std::string::npos);
    EXPECT_EQ(html.find("<a href"), std::string::npos);
}
