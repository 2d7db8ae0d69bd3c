/*
 * Keeps a list of callbacks and calls those still subscribed. A subscription owns its entry while
 * the list only watches it, so destroying or overwriting the subscription ends it, and the dead
 * entry is swept out at the next subscribe.
 */
#include "store/changes.h"

namespace valmorka {

struct Changes::Subscription::Entry {
    View view;
    // Needed besides the entry's lifetime: notify holds entries alive while it runs, and this flag
    // stops a view unsubscribed by an earlier one from still being called.
    bool active = true;
};

Changes::Subscription& Changes::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        if (m_entry) m_entry->active = false;
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

Changes::Subscription::~Subscription() {
    if (m_entry) m_entry->active = false;
}

Changes::Changes() = default;
Changes::~Changes() = default;

Changes::Subscription Changes::subscribe(View view) const {
    std::erase_if(m_entries, [](const auto& weak) {
        const auto entry = weak.lock();
        return !entry || !entry->active;
    });
    auto entry = std::make_shared<Subscription::Entry>();
    entry->view = std::move(view);
    m_entries.push_back(entry);
    return Subscription(std::move(entry));
}

void Changes::notify(Parts parts) const {
    // A view may subscribe or unsubscribe others while it runs: the views of this moment are held.
    std::vector<std::shared_ptr<Subscription::Entry>> current;
    current.reserve(m_entries.size());
    for (const auto& weak : m_entries) {
        if (auto entry = weak.lock()) current.push_back(std::move(entry));
    }
    for (const auto& entry : current) {
        if (entry->active) entry->view(parts);
    }
}

} // namespace valmorka
