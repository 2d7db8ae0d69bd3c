#pragma once

#include "store/data_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// LastReceipt.txt: the last composed receipt as a list file, read back at start-up and attached to the
// receipt mails.
class FileCommit;

class LastReceiptFile {
public:
    explicit LastReceiptFile(const DataDir& dataDir);
    const std::filesystem::path& path() const { return m_path; }

    // Nothing when there is no file yet.
    std::optional<std::vector<std::string>> read() const;
    // Replaces the file in one atomic write (WriteError when it cannot), or within `commit`.
    void write(const std::vector<std::string>& lines, FileCommit* commit = nullptr) const;

private:
    std::filesystem::path m_path;
};

} // namespace valmorka
