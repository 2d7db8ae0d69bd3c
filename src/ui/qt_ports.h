#pragma once

#include "ports/clock.h"
#include "ports/history.h"
#include "ports/shell.h"

#include <QString>

#include <memory>

namespace valmorka {

// The local clock with QTimer tickers.
class QtClock : public SystemClock {
public:
    std::unique_ptr<Ticker> makeTicker(std::function<void()> tick) override;
};

class QtShell : public Shell {
public:
    bool openDocument(const std::string& fileOrUrl) override;
    bool startProgram(const std::filesystem::path& program) override;
};

// Kept with QSettings under the user's configuration.
class QtHistory : public History {
public:
    std::vector<std::string> entries(const std::string& section, const std::string& key) override;
    void add(const std::string& section, const std::string& key, const std::string& value) override;
};

} // namespace valmorka
