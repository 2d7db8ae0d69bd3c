#pragma once

#include "ports/child_process.h"
#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka::test {

// Every cell of an XLS file as tests/reports/xls_cells.py prints it with Debian's python3-xlrd.
inline ProcessResult xlrdCells(const std::filesystem::path& xls) {
    return runProcess(
        {"/usr/bin/python3", std::string(VALMORKA_SOURCE_DIR) + "/tests/reports/xls_cells.py", xls.string()});
}

inline bool sofficeInstalled() {
    return std::filesystem::exists("/usr/bin/soffice") ||
           std::filesystem::exists("/usr/lib/libreoffice/program/soffice");
}

// LibreOffice headless converts `files` (read with the import filter `infilter` when given) with the
// export filter `to` ("csv:…", "txt:…") into `work`, in
// a profile of its own; one conversion at a time on the machine (LibreOffice instances of one user get
// in each other's way), with a generous time limit. The converted files in order, or nothing with the
// reason in `why`.
inline std::optional<std::vector<std::string>> sofficeConvert(const std::vector<std::filesystem::path>& files,
                                                              const std::string& to,
                                                              const std::string& extension,
                                                              const TempDir& work, std::string& why,
                                                              const std::string& infilter = {}) {
    const std::string profile = "file://" + (work.path() / "profile").string();
    std::vector<std::string> argv{"flock",        "/tmp/valmorka-soffice.lock",
                                  "timeout",      "600",
                                  "soffice",      "--headless",
                                  "--norestore",  "-env:UserInstallation=" + profile,
                                  "--convert-to", to,
                                  "--outdir",     (work.path() / "out").string()};
    if (!infilter.empty()) argv.push_back("--infilter=" + infilter);
    for (const auto& f : files)
        argv.push_back(f.string());
    const ProcessResult r = runProcess(argv);
    std::vector<std::string> converted;
    for (const auto& f : files) {
        const auto out = work.path() / "out" / (f.stem().string() + "." + extension);
        if (!std::filesystem::exists(out)) {
            why = "soffice exit " + std::to_string(r.exitCode) + ": " + r.output + r.errors;
            return std::nullopt;
        }
        converted.push_back(readBytes(out));
    }
    return converted;
}

} // namespace valmorka::test
