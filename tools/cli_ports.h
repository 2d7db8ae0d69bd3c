/*
 * Stands in for the screen parts of the application when it runs without a window. ConsoleDialogs
 * answers from two queues that a command fills before it triggers the action that asks. File and
 * colour dialogs reply at once, and the shell and history classes do nothing.
 */
#pragma once

#include "ports/dialogs.h"
#include "ports/history.h"
#include "ports/shell.h"
#include "ports/text_printer.h"

#include <deque>
#include <ostream>

namespace valmorka::cli {

// Messages go to standard error; questions take the answers the command line gave, else their
// pre-filled text or "No".
class ConsoleDialogs : public Dialogs {
public:
    // Keeps a reference only, so the stream has to outlive this object.
    explicit ConsoleDialogs(std::ostream& err) : m_err(err) {}
    // Has to be filled before the action that asks, since nobody can type an answer later.
    std::deque<std::string> inputAnswers;
    std::deque<DialogButton> questionAnswers;
    std::string lastMessage;

    DialogButton message(MessageKind kind, const std::string& text, DialogButtons buttons) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& prefilled) override;
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&,
                                            const std::string& initialName) override {
        // Accepts the proposed name as if the user had confirmed it unchanged.
        return initialName;
    }
    std::optional<std::string> openFileName(const std::string&, const std::string&,
                                            const std::string&) override {
        // An empty optional stands for a cancelled dialog, so no file is chosen.
        return std::nullopt;
    }
    std::optional<Colour> chooseColour(Colour) override { return std::nullopt; }

private:
    std::ostream& m_err;
};

class NoShell : public Shell {
public:
    bool openDocument(const std::string&) override { return false; }
    bool startProgram(const std::filesystem::path&) override { return false; }
};

class NoHistory : public History {
public:
    std::vector<std::string> entries(const std::string&, const std::string&) override { return {}; }
    void add(const std::string&, const std::string&, const std::string&) override {}
};

} // namespace valmorka::cli
