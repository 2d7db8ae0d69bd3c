/*
 * Builds paths under the data directory and searches directories without regard to case. DataDir
 * only joins paths and does not touch the disk; the two searches use error codes, so a directory
 * that cannot be read gives an empty list or nothing.
 */
#include "store/data_dir.h"

#include "store/atomic_file.h"
#include "store/text.h"

#include <algorithm>
#include <system_error>

namespace valmorka {

namespace fs = std::filesystem;

DataDir::DataDir(fs::path root) : m_root(std::move(root)) {}

std::string DataDir::SystemDir() const {
    std::string s = m_root.string();
    if (s.empty() || s.back() != fs::path::preferred_separator) s += fs::path::preferred_separator;
    return s;
}

fs::path DataDir::file(std::string_view relative) const {
    // The operator drops the root when the right side is an absolute path, so the argument must
    // not begin with a separator.
    return m_root / fs::path(std::string(relative));
}

bool VytvoritAdresar(const fs::path& path) {
    return makeDirectories(path);
}

std::vector<std::string> listFileBases(const fs::path& dir, std::string_view extension) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return names;
    const std::string ext = foldCase(extension);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error part way through ends the listing but keeps the names found so far.
        if (ec) break;
        std::error_code statEc;
        if (!it->is_regular_file(statEc)) continue;
        const std::string name = it->path().filename().string();
        // A name that is nothing but the extension is left out, as its base would be empty;
        // "Ceny.CSV" with ".csv" gives "Ceny".
        if (name.size() <= ext.size() || foldCase(name.substr(name.size() - ext.size())) != ext) continue;
        names.push_back(name.substr(0, name.size() - ext.size()));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string fa = foldCase(a);
        const std::string fb = foldCase(b);
        // Names that differ only in case are ordered by their bytes, so the result does not depend
        // on the order of the directory.
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

std::optional<fs::path> findEntryIgnoringCase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    const fs::path exact = dir / fs::path(std::string(name));
    // On a case-insensitive file system this already succeeds, and the path then has the caller's
    // spelling, not the one on disk.
    if (fs::exists(exact, ec)) return exact;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    const std::string wanted = foldCase(name);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (foldCase(it->path().filename().string()) == wanted) return it->path();
    }
    return std::nullopt;
}

} // namespace valmorka
