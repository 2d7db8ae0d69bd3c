// The intent file as a crash (or anybody) may leave it: reading it never fails, and the recovery of a
// scratch data directory holding it never writes outside that directory.
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/data_dir.h"
#include "store/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace valmorka;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (const auto files = parseIntentFiles(bytes)) {
        for (const auto& f : *files) {
            if (f.empty() || fs::path(f).is_absolute() || f.find("..") != std::string::npos) std::abort();
        }
    }
    static const fs::path outer = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path d = base / ("valmorka-intent-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d / "data");
        return d;
    }();
    const fs::path dir = outer / "data";
    replaceFileAtomically(intentFile(dir), bytes);
    try {
        (void)recoverDataDir(DataDir(dir));
    } catch (const Error&) {
    }
    for (const auto& e : fs::directory_iterator(outer)) {
        if (e.path() != dir) std::abort();
    }
    return 0;
}
