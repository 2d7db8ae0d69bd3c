#pragma once

#include "app/system.h"
#include "cli_ports.h"

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace valmorka::cli {

struct Options {
    std::optional<std::string> dataDir;
    std::optional<std::string> printTo;    // print into this file instead of the printer
    std::optional<std::string> printRawTo; // the bytes an ESC/POS printer would get, into this file
};

struct Context {
    System& system;
    ConsoleDialogs& dialogs;
    std::ostream& out;
    std::ostream& err;
    const Options& options;
};

// Thrown for wrong usage (exit status 2).
struct UsageError {
    std::string message;
};

using Args = std::span<const std::string>;

struct Command {
    std::string group;
    std::string name;  // empty for a command of one word
    std::string usage; // the arguments after group and name
    size_t minArgs;
    size_t maxArgs;
    std::function<int(Context&, Args)> run;
    // A command that changes data takes the data directory's lock and refuses while the app runs; one
    // that only reads works beside the app.
    bool changesData = true;
};

// Each subsystem's commands.
std::vector<Command> storeCommands();
std::vector<Command> configCommands();
std::vector<Command> tillCommands();
std::vector<Command> receiptCommands();
std::vector<Command> mailCommands();
std::vector<Command> stockCommands();
std::vector<Command> eetCommands();
std::vector<Command> reportCommands();
std::vector<Command> centralCommands();

// A FILE argument: relative, inside the data directory.
std::filesystem::path dataFile(Context& ctx, const std::string& relative);

} // namespace valmorka::cli
