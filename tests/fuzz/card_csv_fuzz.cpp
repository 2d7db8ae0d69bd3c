// A supplier's price list: the reader never fails, a record written by the writer reads back as the
// same fields, and importing any file into a scratch data directory reports bad rows instead of
// failing.
#include "stock/card_csv.h"
#include "store/csv.h"
#include "store/data_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace valmorka;
namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path dir = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path d = base / ("valmorka-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] { fs::remove_all(scratch()); });
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<CsvRecord> records = parseCsv(text, kPriceListCsv);
    size_t line = 0;
    for (const CsvRecord& r : records) {
        if (r.line < line) std::abort();
        line = r.line;
        if (r.fields.size() > 1 && !r.unclosedQuote) {
            const auto again = parseCsv(formatCsvRecord(r.fields, kPriceListCsv), kPriceListCsv);
            if (again.size() != 1 || again[0].fields != r.fields) std::abort();
        }
    }
    if (size <= 4096) {
        std::error_code ec;
        fs::remove_all(scratch() / "SkladoveKarty", ec);
        fs::remove_all(scratch() / "Kategorie", ec);
        (void)importCards(DataDir(scratch()), text);
    }
    return 0;
}
