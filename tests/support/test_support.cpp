/*
 * Stands in for the outside world of a System under test: scripted dialogs, a recording printer
 * and shell, an in-memory history, a fake secret box and a clock moved by hand. A test fills the
 * answer queues, runs the code and then reads what the doubles recorded. An empty queue adds a
 * test failure but still returns a fallback, so the code under test runs on. TestSystem ties the
 * doubles to one temporary directory, and FixedClock drives its tickers from advance().
 */
#include "support/test_support.h"

#include "settings/secret_box.h"
#include "store/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace valmorka::test {

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        m_path = base / ("valmorka-test-" + std::to_string(rd()));
        // create_directory returns false when the name is already taken, so a directory left by
        // another run is never shared; the loop draws a new number.
        if (std::filesystem::create_directory(m_path)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away its own rights to the directory, and remove_all needs them back
    // to empty it. The error codes keep the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

DialogButton ScriptedDialogs::message(MessageKind kind, const std::string& text, DialogButtons buttons) {
    // Recorded before any answer is looked up, so an unscripted question shows up in `shown` too.
    // A plain OK message takes nothing from `answers`.
    shown.push_back({kind, text, buttons});
    if (buttons == ButtonOk) return ButtonOk;
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted question: " << text;
        return (buttons & ButtonNo) ? ButtonNo : ButtonCancel;
    }
    const DialogButton answer = answers.front();
    answers.pop_front();
    return answer;
}

DialogButton ScriptedDialogs::ask(MessageKind kind, const std::string& text, DialogButtons buttons,
                                  const QuestionOptions& options) {
    const DialogButton answer = message(kind, text, buttons);
    // message() has just appended the entry, so back() is this question.
    shown.back().options = options;
    return answer;
}

std::string ScriptedDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& prefilled) {
    asked.push_back({caption, prompt, prefilled});
    if (inputs.empty()) {
        ADD_FAILURE() << "unscripted input box: " << caption;
        return prefilled;
    }
    auto answer = inputs.front();
    inputs.pop_front();
    // A scripted cancel returns the prefilled text, so the caller cannot tell it from an unchanged
    // input.
    return answer ? *answer : prefilled;
}

std::optional<std::string> ScriptedDialogs::numberBox(const std::string& caption, const std::string& prompt,
                                                      const std::string& prefilled) {
    // Has to be read before inputBox() pops the entry, because inputBox() hides a cancel: with
    // nullopt queued and "5" prefilled it returns "5", while this method returns nullopt.
    const bool cancelled = !inputs.empty() && !inputs.front();
    std::string answer = inputBox(caption, prompt, prefilled);
    asked.back().number = true;
    if (cancelled) return std::nullopt;
    return answer;
}

std::optional<PaymentChoice> ScriptedDialogs::paymentBox(const PaymentRequest& request) {
    paymentsAsked.push_back(request);
    if (payments.empty()) {
        ADD_FAILURE() << "unscripted payment screen";
        return std::nullopt;
    }
    auto answer = payments.front();
    payments.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::saveFileName(const std::string& caption,
                                                         const std::string& filter,
                                                         const std::string& defaultSuffix,
                                                         const std::string& initialName) {
    fileAsked.push_back({caption, filter, defaultSuffix, initialName});
    if (fileNames.empty()) {
        ADD_FAILURE() << "unscripted file dialog: " << caption;
        return std::nullopt;
    }
    auto answer = fileNames.front();
    fileNames.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::openFileName(const std::string& caption,
                                                         const std::string& filter,
                                                         const std::string& initial) {
    // Open and save dialogs share the `fileNames` queue and the `fileAsked` record, so a test
    // scripts both in the order they appear.
    return saveFileName(caption, filter, "", initial);
}

std::optional<Colour> ScriptedDialogs::chooseColour(Colour) {
    if (colours.empty()) {
        ADD_FAILURE() << "unscripted colour dialog";
        return std::nullopt;
    }
    auto answer = colours.front();
    colours.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::texts() const {
    std::vector<std::string> out;
    for (const auto& s : shown)
        out.push_back(s.text);
    return out;
}

void CapturePrinter::failIfAsked() const {
    // Text and raw jobs count together: with failAfterJobs at 2, one of each gets through and the
    // third job throws. Callers check before recording, so a refused job leaves no trace.
    if (failOnBegin || (failAfterJobs && jobs.size() + rawJobs.size() >= *failAfterJobs))
        throw InOutError("Printer is not ready");
}

void CapturePrinter::print(const PrintJob& job) {
    failIfAsked();
    jobs.push_back(job.lines);
    drawerAsked.push_back(job.openDrawer);
    // Runs once per job, after the job is recorded, so the hook already finds it in `jobs`.
    if (whilePrinting) whilePrinting();
}

void CapturePrinter::printRaw(const std::string& queue, const std::string& bytes) {
    failIfAsked();
    rawJobs.emplace_back(queue, bytes);
}

bool RecordingShell::openDocument(const std::string& what) {
    opened.push_back(what);
    return true;
}

bool RecordingShell::startProgram(const std::filesystem::path& program) {
    started.push_back(program.string());
    return true;
}

std::vector<std::string> MemoryHistory::entries(const std::string& section, const std::string& key) {
    // Asking for an unknown key creates an empty list in `lists`.
    return lists[section + "/" + key];
}

void MemoryHistory::add(const std::string& section, const std::string& key, const std::string& value) {
    auto& list = lists[section + "/" + key];
    // Removing the old copy first keeps values unique and the newest in front: adding c to a, b, c
    // gives c, a, b.
    std::erase(list, value);
    list.insert(list.begin(), value);
}

std::string FakeSecretBox::protect(const std::string& plain) {
    return base64Encode("SECRET:" + plain);
}

std::optional<std::string> FakeSecretBox::unprotect(const std::string& stored) {
    const auto decoded = base64Decode(stored);
    // Text that is not base64, or lacks the 7-character prefix that protect() adds, counts as not
    // protected; the prefix is cut off again below.
    if (!decoded || !decoded->starts_with("SECRET:")) return std::nullopt;
    return decoded->substr(7);
}

TestSystem::TestSystem() = default;

System& TestSystem::make() {
    // The old System has to be gone before the new one is built on the same directory; assigning
    // alone would build the new one first. References from an earlier make() end here, while the
    // doubles keep their records and queues.
    system.reset();
    system = std::make_unique<System>(dir.path(), dir.path(),
                                      Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    return *system;
}

// Counts its own milliseconds as FixedClock::advance() hands them out. It registers a bare pointer
// with the clock and removes it on destruction, so the clock has to outlive it. It does not tick
// before start(), and both start() and setInterval() begin the count anew.
class FixedClock::ManualTicker : public Ticker {
public:
    ManualTicker(FixedClock& clock, std::function<void()> tick) : m_clock(clock), m_tick(std::move(tick)) {
        m_clock.m_tickers.push_back(this);
    }
    ~ManualTicker() override { std::erase(m_clock.m_tickers, this); }
    void setInterval(int milliseconds) override {
        m_interval = milliseconds;
        m_elapsed = 0;
    }
    int interval() const override { return m_interval; }
    void start() override {
        m_active = true;
        m_elapsed = 0;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    // One millisecond passes.
    void pass() {
        // With an interval of 3 the third call ticks; an interval of 0 or less ticks every
        // millisecond. A stopped ticker does not count.
        if (!m_active || ++m_elapsed < std::max(m_interval, 1)) return;
        // Reset before the callback, so that a callback which itself advances the clock counts
        // from zero instead of ticking again at once.
        m_elapsed = 0;
        m_tick();
    }

private:
    FixedClock& m_clock;
    std::function<void()> m_tick;
    int m_interval = 0;
    int m_elapsed = 0;
    bool m_active = false;
};

std::unique_ptr<Ticker> FixedClock::makeTicker(std::function<void()> tick) {
    return std::make_unique<ManualTicker>(*this, std::move(tick));
}

LocalDateTime FixedClock::now() {
    // The caller gets the time before the step: at 5.900 s with a step of 250, this reading gives
    // 5.900 and the next 6.150.
    const LocalDateTime read = time;
    if (stepPerReading > 0) {
        const int64_t ms = localSeconds(time) * 1000 + time.millisecond + stepPerReading;
        time = SekundyNaDatum(ms / 1000);
        time.millisecond = static_cast<int>(ms % 1000);
    }
    return read;
}

void FixedClock::advance(int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
        // Worked out afresh from `time` each round, so steps added by now() inside a callback are
        // kept. The time moves before the tickers run, so a callback sees the moment it fell due.
        const int64_t ms = localSeconds(time) * 1000 + time.millisecond + 1;
        time = SekundyNaDatum(ms / 1000);
        time.millisecond = static_cast<int>(ms % 1000);
        // A tick may end a ticker or make another.
        const std::vector<ManualTicker*> due = m_tickers;
        // Walks a copy, since callbacks may change m_tickers. The lookup skips a ticker destroyed
        // earlier in this round, and one made during it gets its first millisecond in the next.
        for (ManualTicker* t : due) {
            if (std::find(m_tickers.begin(), m_tickers.end(), t) != m_tickers.end()) t->pass();
        }
    }
}

} // namespace valmorka::test
