// The till as a shop runs it: the program itself on a real X server (Xvfb, no window manager, as a
// kiosk), a scanner typing through the X server into whichever window has the keyboard.

#include "ports/child_process.h"
#include "stock/card_csv.h"
#include "store/data_dir.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Limits for a machine busy with other work: every wait ends as soon as its condition holds, so a
// generous limit costs nothing when all goes well.
constexpr int kLimitMs = 30000;

bool onPath(const char* program) {
    return runProcess({"sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

// A program running beside the test, ended when the object goes.
class Background {
public:
    // Descriptors made with pipe() (not close-on-exec) are inherited as they are.
    Background(std::vector<std::string> argv, const std::vector<std::string>& extraEnvironment) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const auto& extra : extraEnvironment) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&name](const std::string& e) { return e.starts_with(name); });
            env.push_back(extra);
        }
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        if (!QTest::qWaitFor([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 3000)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Xvfb on a display number it chooses itself (-displayfd), so parallel tests never share one.
class VirtualScreen {
public:
    explicit VirtualScreen(const char* size) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_server = std::make_unique<Background>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                                     "-nolisten", "tcp", "-noreset"},
            std::vector<std::string>{});
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, kLimitMs) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    const std::string& display() const { return m_display; }

    // An X client command on this display; its standard output.
    std::optional<std::string> run(std::vector<std::string> argv) const {
        const ProcessResult r = runProcess(argv, {}, {"DISPLAY=" + m_display});
        if (r.exitCode != 0) return std::nullopt;
        return r.output;
    }
    // The top-level windows of process `pid` (titled `exactTitle` when one is given): all of them, or
    // only those on the screen. Asking by process keeps a window of a run that has ended, which the
    // server may still hold for a moment, from passing for one of this run.
    std::vector<std::string> windows(pid_t pid, const std::string& exactTitle, bool viewableOnly) const {
        std::vector<std::string> argv{"xdotool", "search", "--all", "--pid", std::to_string(pid)};
        if (viewableOnly) argv.push_back("--onlyvisible");
        if (!exactTitle.empty()) argv.insert(argv.end(), {"--name", "^" + exactTitle + "$"});
        std::vector<std::string> ids;
        std::string out = run(argv).value_or("");
        for (size_t end; (end = out.find('\n')) != std::string::npos; out.erase(0, end + 1))
            ids.push_back(out.substr(0, end));
        return ids;
    }
    // The window that has the keyboard, as the X server says (1 for "the one under the pointer").
    std::string focus() const {
        std::string id = run({"xdotool", "getwindowfocus", "-f"}).value_or("");
        return id.substr(0, id.find('\n'));
    }

private:
    std::unique_ptr<Background> m_server;
    std::string m_display;
};

std::filesystem::path appProgram() {
    return std::filesystem::path(VALMORKA_CLI).parent_path() / "valmorka";
}

// A data directory with the sample price list and a mail server, so that the start asks nothing.
struct Shop {
    TempDir data;
    TempDir config;
    Shop() {
        importCards(DataDir(data.path()),
                    readBytes(std::filesystem::path(VALMORKA_SOURCE_DIR) / "deploy/Cenik.csv"));
        writeBytes(data / "Valmorka.cfg", "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
    }
    int lines() const { return RecordFile(data / "Ucet1.dat").readInteger("Data", "Polozek", 0); }
    // The account is paid and its closing complete: a start after a run stopped half-way through it
    // would first tell the cashier which receipt it recorded.
    bool paid() const {
        const std::string intent = readBytes(data / ".valmorka-intent");
        return lines() == 0 && (intent.empty() || intent[0] == '\0');
    }
};

const std::string kTillTitle = "Bralix - Valmorka - EET";
const std::string kStartupTitle = "Bralix - Valmorka";

// The program started on `x`; the till's window once the start-up step is over and the program has
// the keyboard. `failure` says which of these did not come.
std::unique_ptr<Background> startTill(const VirtualScreen& x, const Shop& shop, std::string& tillWindow,
                                      std::string& failure) {
    // The start-up step makes Archiv: made anew, it tells that this run's step has run (what an earlier
    // run archived is of no use here).
    std::filesystem::remove_all(shop.data / "Archiv");
    auto app = std::make_unique<Background>(
        std::vector<std::string>{appProgram().string(), "--data-dir", shop.data.path().string()},
        std::vector<std::string>{"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                 "XDG_CONFIG_HOME=" + shop.config.path().string()});
    const pid_t pid = app->pid();
    // The till is shown before the step, and the step shows its screen (which makes its window) and
    // hides it again.
    const bool started = QTest::qWaitFor(
        [&] {
            if (!std::filesystem::is_directory(shop.data / "Archiv")) return false;
            if (x.windows(pid, kStartupTitle, false).empty() || !x.windows(pid, kStartupTitle, true).empty())
                return false;
            const auto tills = x.windows(pid, kTillTitle, true);
            if (tills.empty()) return false;
            tillWindow = tills.front();
            return true;
        },
        2 * kLimitMs);
    if (!started) {
        failure = "the start-up step did not end with the till on the screen";
        return nullptr;
    }
    // A scanner's keys go wherever the X server sends the keyboard; until the window manager has given
    // it to one of the program's windows they reach no program at all. Which of its windows that is,
    // and whether the code field gets the keys, is what the tests check.
    if (!QTest::qWaitFor(
            [&] {
                const std::vector<std::string> own = x.windows(pid, "", false);
                return std::find(own.begin(), own.end(), x.focus()) != own.end();
            },
            kLimitMs)) {
        failure = "no window of the program got the keyboard";
        return nullptr;
    }
    return app;
}

// A scanner: keys through the X server to whichever window has the keyboard, no click first.
bool scan(const VirtualScreen& x, const std::string& code) {
    return x.run({"xdotool", "type", "--delay", "5", code}) && x.run({"xdotool", "key", "Return"});
}

} // namespace

TEST(TillOnX, AKioskWithoutWindowManagerGetsTheWholeScreenAndTheExactCaption) {
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xprop")) GTEST_SKIP() << "Xvfb, xdotool, xprop";
    Shop shop;
    VirtualScreen x("1920x1080x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string till, failure;
    const auto app = startTill(x, shop, till, failure);
    ASSERT_TRUE(app) << failure;

    const auto name = x.run({"xprop", "-id", till, "_NET_WM_NAME"});
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "_NET_WM_NAME(UTF8_STRING) = \"" + kTillTitle + "\"\n"); // nothing appended
    // No window manager maximises it: the till takes the screen itself.
    const auto geometry = x.run({"xdotool", "getwindowgeometry", "--shell", till});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("WIDTH=1920\n"), std::string::npos) << *geometry;
    EXPECT_NE(geometry->find("HEIGHT=1080\n"), std::string::npos) << *geometry;

    ASSERT_TRUE(scan(x, "8594001000012"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shop.lines() == 1; }, kLimitMs))
        << "the scanned code was not sold";
    ASSERT_TRUE(x.run({"xdotool", "key", "F2"}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !x.windows(app->pid(), "Nastavení systému", true).empty(); }, kLimitMs))
        << "F2 did not open the settings";
}

TEST(TillOnX, UnderAWindowManagerTheFirstScanAfterEveryStartSells) {
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xprop") || !onPath("openbox"))
        GTEST_SKIP() << "Xvfb, xdotool, xprop, openbox";
    Shop shop;
    VirtualScreen x("1280x800x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    Background wm({"openbox"}, {"DISPLAY=" + x.display()});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return x.run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).value_or("").find("window id") !=
                   std::string::npos;
        },
        kLimitMs))
        << "openbox did not start";
    // The window manager hands the keyboard out in its own time, so one start may go right by luck.
    for (int start = 1; start <= 4; ++start) {
        std::string till, failure;
        auto app = startTill(x, shop, till, failure);
        ASSERT_TRUE(app) << "start " << start << ": " << failure;
        ASSERT_TRUE(scan(x, "8594002000011"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shop.lines() == 1; }, kLimitMs))
            << "start " << start << ": the scanned code was not sold";
        ASSERT_TRUE(x.run({"xdotool", "key", "F12"})); // the menu's keys reach the till too
        ASSERT_TRUE(QTest::qWaitFor([&] { return shop.paid(); }, kLimitMs)) << "start " << start;
        app.reset();
    }
}

namespace {

struct Counter {
    const Shop& shop;
    int lines() const { return shop.lines(); }
    size_t receipts() const {
        const auto journal = readListFile(shop.data / "Reports/NextReport.dat");
        return journal ? journal->size() : 0;
    }
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window stands on the screen, without its frame (xwininfo: xdotool's figures count a window
// manager's frame twice).
std::optional<Geometry> geometryOf(const VirtualScreen& x, const std::string& window) {
    const auto info = x.run({"xwininfo", "-id", window});
    if (!info) return std::nullopt;
    Geometry g;
    for (const auto& [key, field] : {std::pair<const char*, int*>{"Absolute upper-left X:", &g.x},
                                     {"Absolute upper-left Y:", &g.y},
                                     {"Width:", &g.width},
                                     {"Height:", &g.height}}) {
        const size_t at = info->find(key);
        if (at == std::string::npos) return std::nullopt;
        *field = std::stoi(info->substr(at + std::string(key).size()));
    }
    return g;
}

// A walk through the items as a cashier does them, by finger-free keys and scanner bursts.
class TillWalk : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

} // namespace

TEST_P(TillWalk, NoTrapNoLostScanNoSurpriseSale) {
    const auto [size, withWindowManager] = GetParam();
    if (!onPath("Xvfb") || !onPath("xdotool") || (withWindowManager && !onPath("openbox")))
        GTEST_SKIP() << "Xvfb, xdotool, openbox";
    const std::string screenSize = size;
    VirtualScreen x((screenSize + "x24").c_str());
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::unique_ptr<Background> wm;
    if (withWindowManager) {
        wm = std::make_unique<Background>(std::vector<std::string>{"openbox"},
                                          std::vector<std::string>{"DISPLAY=" + x.display()});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return x.run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).value_or("").find("window id") !=
                       std::string::npos;
            },
            kLimitMs));
    }
    const int screenWidth = std::stoi(screenSize);
    const int screenHeight = std::stoi(screenSize.substr(screenSize.find('x') + 1));
    const auto onScreen = [&](const std::string& window) {
        const auto g = geometryOf(x, window);
        return g && g->x >= 0 && g->y >= 0 && g->x + g->width <= screenWidth &&
               g->y + g->height <= screenHeight;
    };

    // Item 4: a start with mail not set up asks; a scan does not answer it, the till takes it after.
    Shop shop;
    writeBytes(shop.data / "Valmorka.cfg", "[Global]\r\n");
    std::string till, failure;
    auto app = startTill(x, shop, till, failure);
    ASSERT_TRUE(app) << failure;
    const pid_t pid = app->pid();
    const auto shown = [&](const std::string& title) { return !x.windows(pid, title, true).empty(); };
    const auto waitShown = [&](const std::string& title, bool state) {
        return QTest::qWaitFor([&] { return shown(title) == state; }, kLimitMs);
    };
    ASSERT_TRUE(waitShown("Potvrzení", true)) << "no start-up question";
    const Counter count{shop};
    x.run({"xdotool", "windowfocus", "--sync", x.windows(pid, "Potvrzení", true).front()});
    ASSERT_TRUE(scan(x, "101"));
    EXPECT_TRUE(shown("Potvrzení")) << "the scanner's Enter answered the question";
    EXPECT_EQ(count.lines(), 0);
    ASSERT_TRUE(x.run({"xdotool", "key", "Escape"})); // "Ne"
    ASSERT_TRUE(waitShown("Potvrzení", false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.lines() == 1; }, kLimitMs))
        << "the held scan was not sold";

    // Item 3: the till fills the screen; every window opened fits it.
    EXPECT_TRUE(onScreen(till)) << screenSize;

    // Items 5 and 8: an unknown code's box does not take the next scan; after it the field is replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs)) << "the till has no keyboard";
    ASSERT_TRUE(scan(x, "8594003000010"));
    ASSERT_TRUE(waitShown("Valmorka", true)) << "no not-found box";
    const auto focused = [&](const std::string& title) {
        return QTest::qWaitFor(
            [&] {
                const auto ids = x.windows(pid, title, true);
                return !ids.empty() && x.focus() == ids.front();
            },
            kLimitMs);
    };
    // The scan is made once the box has the keyboard, as the cashier sees it in front.
    ASSERT_TRUE(focused("Valmorka")) << "the box has no keyboard";
    ASSERT_TRUE(scan(x, "102"));
    EXPECT_EQ(count.lines(), 1) << "a scan into the box was sold";
    EXPECT_TRUE(shown("Valmorka"));
    ASSERT_TRUE(x.run({"xdotool", "key", "Return"})); // typed by hand: OK
    ASSERT_TRUE(waitShown("Valmorka", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs)) << "item 6: keyboard not back";
    ASSERT_TRUE(scan(x, "102"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.lines() == 2; }, kLimitMs))
        << "item 5: the scan was appended";

    // Items 2, 6 and 7: the calculator takes no scan, closes by Esc, and the keyboard is the till's.
    ASSERT_TRUE(x.run({"xdotool", "key", "F8"}));
    ASSERT_TRUE(waitShown("Kalkulátor", true));
    ASSERT_TRUE(focused("Kalkulátor")) << "the calculator has no keyboard";
    ASSERT_TRUE(scan(x, "103"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.lines() == 3; }, kLimitMs))
        << "item 7: the scan went elsewhere";
    x.run({"xdotool", "windowfocus", "--sync", x.windows(pid, "Kalkulátor", true).front()});
    ASSERT_TRUE(x.run({"xdotool", "key", "Escape"}));
    EXPECT_TRUE(waitShown("Kalkulátor", false)) << "item 2: Esc did not close the calculator";

    // Item 2: the direct entry leaves by Esc without a sale; the warehouse by Esc, and it fits (item 3).
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", "F7"}));
    ASSERT_TRUE(waitShown("Přímé zadání prodeje", true));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return x.focus() == x.windows(pid, "Přímé zadání prodeje", true).front(); }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", "Escape"}));
    EXPECT_TRUE(waitShown("Přímé zadání prodeje", false));
    EXPECT_EQ(count.lines(), 3);
    ASSERT_TRUE(waitShown(kTillTitle, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", "F5"}));
    ASSERT_TRUE(waitShown("Sklad", true));
    const std::string warehouse = x.windows(pid, "Sklad", true).front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(warehouse); }, kLimitMs))
        << "item 3: the warehouse is off screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == warehouse; }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", "Escape"}));
    EXPECT_TRUE(waitShown("Sklad", false)) << "item 2: Esc did not close the warehouse";

    // Item 1: the about box, closed by Esc (and by the window manager's Alt+F4), returns to the till.
    ASSERT_TRUE(waitShown(kTillTitle, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", "ctrl+F1"}));
    ASSERT_TRUE(waitShown(kStartupTitle, true));
    EXPECT_FALSE(shown(kTillTitle));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return x.focus() == x.windows(pid, kStartupTitle, true).front(); }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", withWindowManager ? "alt+F4" : "Escape"}));
    EXPECT_TRUE(waitShown(kTillTitle, true)) << "item 1: the about box left no way back";
    EXPECT_TRUE(app->running());

    // Item 10: ZAPLACENO twice in a row: one receipt, and an empty account is paid only when asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs));
    ASSERT_TRUE(x.run({"xdotool", "key", "--delay", "1", "F12", "F12"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.receipts() == 1 && count.lines() == 0; }, kLimitMs));
    // The next scan is taken once everything before it is: the second press was dropped, or, when it
    // came after the first checkout had ended, it asks first (and Enter says "Ne").
    // The receipt is on file a moment before the checkout has ended: a scan made before its end is
    // dropped with a beep, as a cashier hears, and scanned again.
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
        if (!shown("Potvrzení")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till || shown("Potvrzení"); }, kLimitMs))
                << "the till has no keyboard after the checkout: " << x.focus();
        }
        if (!shown("Potvrzení")) {
            ASSERT_TRUE(scan(x, "104"));
        }
        taken = QTest::qWaitFor([&] { return count.lines() >= 1 || shown("Potvrzení"); }, 3000);
    }
    ASSERT_TRUE(taken) << "focus " << x.focus() << ", till " << till;
    if (shown("Potvrzení")) {
        ASSERT_TRUE(x.run({"xdotool", "key", "Return"}));
        ASSERT_TRUE(waitShown("Potvrzení", false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.focus() == till; }, kLimitMs));
        ASSERT_TRUE(scan(x, "104"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return count.lines() == 1; }, kLimitMs));
    }
    EXPECT_EQ(count.receipts(), 1u) << "item 10: a second, empty receipt";
    EXPECT_TRUE(app->running());
}

INSTANTIATE_TEST_SUITE_P(Screens, TillWalk,
                         ::testing::Combine(::testing::Values("800x600", "1024x768", "1920x1080"),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param);
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return name + (std::get<1>(info.param) ? "_openbox" : "_alone");
                         });
