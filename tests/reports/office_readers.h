#pragma once

#include "ports/child_process.h"
#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>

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

// LibreOffice headless converts `file` with the export filter `to` ("csv:…", "txt:…") into `work`, in a
// profile of its own; one conversion at a time on the machine (LibreOffice instances of one user get in
// each other's way), with a generous time limit. The converted file, or nothing with the reason in
// `why`.
inline std::optional<std::string> sofficeConvert(const std::filesystem::path& file, const std::string& to,
                                                 const std::string& extension, const TempDir& work,
                                                 std::string& why) {
    const std::string profile = "file://" + (work.path() / "profile").string();
    const ProcessResult r =
        runProcess({"flock", "/tmp/valmorka-soffice.lock", "timeout", "600", "soffice", "--headless",
                    "--norestore", "-env:UserInstallation=" + profile, "--convert-to", to, "--outdir",
                    (work.path() / "out").string(), file.string()});
    const auto converted = work.path() / "out" / (file.stem().string() + "." + extension);
    if (!std::filesystem::exists(converted)) {
        why = "soffice exit " + std::to_string(r.exitCode) + ": " + r.output + r.errors;
        return std::nullopt;
    }
    return readBytes(converted);
}

} // namespace valmorka::test
