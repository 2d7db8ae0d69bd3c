#pragma once

#include "store/amount.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace valmorka {

class FileCommit;

// The period's items per goods code, in the order of each code's first sale; codes that differ only
// in letter case are one code, spelt as at its first sale. Held in memory while the movement is read
// and written to Reports/Datka.dat once: section "Global" with "Polozek" and EAN1…EANn, then one
// section per code with "Sazba", "Ks", "Cena" and "Jmeno" of its first sale ("Ks" the summed
// quantity) — the file that writing it key by key, sale by sale, would leave.
class GoodsAggregation {
public:
    struct Entry {
        std::string code;
        std::string name;
        int32_t rate = 1;
        Amount quantity;
        Amount price;
    };

    static std::filesystem::path file(const std::filesystem::path& dataDir);

    void add(std::string_view code, std::string_view name, int32_t rate, Amount quantity, Amount price);
    const std::vector<Entry>& entries() const { return m_entries; }

    // The file's content: "Polozek" and the codes in [Global], a section for each code.
    std::string fileBytes() const;

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byFoldedCode;
};

} // namespace valmorka
