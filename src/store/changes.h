#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace valmorka {

// How a core object tells the screens that show it that it changed: a view subscribes and is called
// after every change with the parts that changed, as the object names them (bits of `Parts`), so that
// it refills only those. A subscription ends when its handle goes, whichever of the two goes first.
class Changes {
public:
    using Parts = unsigned;
    static constexpr Parts kAll = ~0u;
    using View = std::function<void(Parts)>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

    private:
        friend class Changes;
        struct Entry;
        explicit Subscription(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        std::shared_ptr<Entry> m_entry;
    };

    Changes();
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
    ~Changes();

    // Following an object does not change it, so a view may follow one it holds read-only.
    [[nodiscard]] Subscription subscribe(View view) const;
    // Calls every view subscribed at this moment; one that unsubscribes meanwhile is not called.
    void notify(Parts parts = kAll) const;

private:
    mutable std::vector<std::weak_ptr<Subscription::Entry>> m_entries;
};

} // namespace valmorka
