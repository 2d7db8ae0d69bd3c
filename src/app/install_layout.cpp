/*
 * Tells an installed program from one run in place, and picks the data directory from the first
 * source that yields one. Only the per-user directory of an installed program is created here; the
 * other choices are returned without a check that they exist.
 */
#include "app/install_layout.h"

#include <cstdlib>
#include <system_error>

namespace valmorka {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the next source gets its turn.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

} // namespace

bool isInstalledProgram(const std::filesystem::path& programDir) {
    std::error_code ec;
    // For /usr/bin this looks for /usr/share/valmorka. A trailing slash would make filename()
    // empty and the answer false.
    return programDir.filename() == "bin" && std::filesystem::is_directory(sharedDataDir(programDir), ec);
}

std::filesystem::path sharedDataDir(const std::filesystem::path& programDir) {
    return programDir.parent_path() / "share" / "valmorka";
}

std::optional<std::filesystem::path> chooseDataDir(const std::optional<std::string>& option,
                                                   const std::filesystem::path& programDir,
                                                   std::string* why) {
    if (option) return std::filesystem::path(*option);
    if (const auto chosen = environment("VALMORKA_DATA")) return std::filesystem::path(*chosen);
    if (!isInstalledProgram(programDir)) return programDir;
    // A relative XDG_DATA_HOME is ignored, as freedesktop.org's XDG base directories rule it out.
    std::filesystem::path base;
    // With XDG_DATA_HOME=data and HOME=/home/x the first test fails and base becomes
    // /home/x/.local/share.
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
        base = *xdg;
    else if (const auto home = environment("HOME"); home && std::filesystem::path(*home).is_absolute())
        base = std::filesystem::path(*home) / ".local" / "share";
    if (base.empty()) {
        if (why)
            *why = "Nelze určit datový adresář: není nastaven domovský adresář. Zadejte jej přepínačem "
                   "--data-dir "
                   "nebo proměnnou VALMORKA_DATA.";
        return std::nullopt;
    }
    const std::filesystem::path dir = base / "Valmorka";
    std::error_code ec;
    // A directory that already exists is no error, so later starts pass through here too.
    std::filesystem::create_directories(dir, ec);
    if (ec && why)
        *why = "Datový adresář " + dir.string() + " nelze vytvořit.\nTechnické podrobnosti: " + ec.message();
    if (ec) return std::nullopt;
    return dir;
}

} // namespace valmorka
