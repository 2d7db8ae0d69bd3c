#pragma once

#include "app/system.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/history.h"
#include "ports/shell.h"
#include "ports/text_printer.h"
#include "settings/secret_box.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace valmorka::test {

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& rel) const { return m_path / rel; }

private:
    std::filesystem::path m_path;
};

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// Every message and question shown; answers come from the queues. A question nobody scripted fails
// the test.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        MessageKind kind;
        std::string text;
        DialogButtons buttons;
        QuestionOptions options{}; // as asked; message() leaves the defaults
    };
    struct Asked {
        std::string caption;
        std::string prompt;
        std::string prefilled;
        bool number = false; // asked with the number keys
    };
    struct FileAsked {
        std::string caption;
        std::string filter;
        std::string defaultSuffix;
        std::string initialName;
    };
    std::vector<Shown> shown;
    std::vector<Asked> asked;
    std::vector<FileAsked> fileAsked;
    std::deque<DialogButton> answers;              // for messages with more than one button
    std::deque<std::optional<std::string>> inputs; // nullopt = cancel
    std::deque<std::optional<std::string>> fileNames;
    std::deque<std::optional<Colour>> colours;
    std::deque<std::optional<PaymentChoice>> payments; // nullopt = "Zrušit"
    std::vector<PaymentRequest> paymentsAsked;

    DialogButton message(MessageKind kind, const std::string& text, DialogButtons buttons) override;
    DialogButton ask(MessageKind kind, const std::string& text, DialogButtons buttons,
                     const QuestionOptions& options) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& prefilled) override;
    std::optional<std::string> numberBox(const std::string& caption, const std::string& prompt,
                                         const std::string& prefilled) override;
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&,
                                            const std::string&) override;
    std::optional<std::string> openFileName(const std::string&, const std::string&,
                                            const std::string&) override;
    std::optional<Colour> chooseColour(Colour initial) override;
    std::optional<PaymentChoice> paymentBox(const PaymentRequest& request) override;

    std::vector<std::string> texts() const;
};

// Captures printed lines per job.
class CapturePrinter : public TextPrinter {
public:
    std::vector<std::string> names{"Pokladní tiskárna", "PDF"};
    int current = 0;
    std::vector<std::string> defaultsMade;
    std::vector<std::vector<std::string>> jobs;
    std::vector<bool> drawerAsked; // per job: whether it was to open the cash drawer
    std::vector<std::pair<std::string, std::string>> rawJobs; // queue, bytes
    bool failOnBegin = false;
    std::optional<size_t> failAfterJobs; // a job begun after this many fails as failOnBegin does
    std::function<void()> whilePrinting; // called at every line, while the job is open

    std::vector<std::string> printerNames() override { return names; }
    int currentPrinterIndex() override { return current; }
    void makeSystemDefault(const std::string& name) override { defaultsMade.push_back(name); }
    void print(const PrintJob& job) override;
    void printRaw(const std::string& queue, const std::string& bytes) override;

private:
    void failIfAsked() const;
};

// The time stands until a test moves it; moving it also ticks the tickers that fall due.
class FixedClock : public Clock {
public:
    LocalDateTime time{2017, 3, 1, 14, 23, 5, 0};
    // Each reading moves the time on by this many milliseconds (tickers are not ticked): an operation
    // that asks the time at several moments sees it pass.
    int stepPerReading = 0;
    LocalDateTime now() override;
    std::unique_ptr<Ticker> makeTicker(std::function<void()> tick) override;
    // Moves the time on millisecond by millisecond, ticking every started ticker whose interval has
    // passed since it started or last ticked.
    void advance(int milliseconds);

private:
    class ManualTicker;
    std::vector<ManualTicker*> m_tickers;
};

class RecordingShell : public Shell {
public:
    std::vector<std::string> opened;
    std::vector<std::string> started;
    bool openDocument(const std::string& what) override;
    bool startProgram(const std::filesystem::path& program) override;
};

class MemoryHistory : public History {
public:
    std::map<std::string, std::vector<std::string>> lists;
    std::vector<std::string> entries(const std::string& section, const std::string& key) override;
    void add(const std::string& section, const std::string& key, const std::string& value) override;
};

class RecordingWait : public WaitWindow {
public:
    std::vector<std::string> events; // "show <text>", "repaint", "close"
    void show(const std::string& text) override { events.push_back("show " + text); }
    void repaint() override { events.push_back("repaint"); }
    void close() override { events.push_back("close"); }
};

// Reversible and recognisable, so tests can check that a secret is not stored in the clear.
class FakeSecretBox : public SecretBox {
public:
    std::string protect(const std::string& plain) override;
    std::optional<std::string> unprotect(const std::string& stored) override;
};

// A System on a fresh data directory with every port doubled.
struct TestSystem {
    TempDir dir;
    ScriptedDialogs dialogs;
    CapturePrinter printer;
    FixedClock clock;
    RecordingShell shell;
    FakeSecretBox secrets;
    MemoryHistory history;
    RecordingWait wait;
    InlineWork work;
    std::unique_ptr<System> system;

    TestSystem();
    // Builds the System (again), e.g. after writing a deployment file.
    System& make();
    System& operator*() { return system ? *system : make(); }
    System* operator->() { return &**this; }
    std::filesystem::path file(const std::string& rel) const { return dir / rel; }
};

} // namespace valmorka::test
