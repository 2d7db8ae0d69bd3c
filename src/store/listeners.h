#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace valmorka {

// The views of a core object, told after every change; each removes itself by its id when it goes.
class Listeners {
public:
    int add(std::function<void()> listener);
    void remove(int id);
    void notify() const;

private:
    std::vector<std::pair<int, std::function<void()>>> m_entries;
    int m_next = 1;
};

} // namespace valmorka
