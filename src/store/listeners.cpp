/*
 * Calls the stored callbacks in the order they were added.
 */
#include "store/listeners.h"

namespace valmorka {

int Listeners::add(std::function<void()> listener) {
    m_entries.emplace_back(m_next, std::move(listener));
    return m_next++;
}

void Listeners::remove(int id) {
    std::erase_if(m_entries, [id](const auto& entry) { return entry.first == id; });
}

// A listener must not add or remove entries here: the loop walks m_entries itself.
void Listeners::notify() const {
    for (const auto& [id, listener] : m_entries)
        listener();
}

} // namespace valmorka
