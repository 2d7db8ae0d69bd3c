#pragma once

#include <string>
#include <vector>

namespace valmorka {

// Per-user list of codes entered into a field, newest first, kept across runs.
class History {
public:
    virtual ~History() = default;
    virtual std::vector<std::string> entries(const std::string& section, const std::string& key) = 0;
    // Puts `value` first, removing an earlier equal entry.
    virtual void add(const std::string& section, const std::string& key, const std::string& value) = 0;
};

} // namespace valmorka
