/*
 * Rows may outgrow the header, so the widest of all sets the width.
 */
#include "ports/document.h"

#include <algorithm>

namespace valmorka {

size_t Table::columnCount() const {
    size_t n = header.size();
    for (const auto& row : rows)
        n = std::max(n, row.size());
    return n;
}

} // namespace valmorka
