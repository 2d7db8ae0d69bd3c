// Where the program keeps its data and finds its deployment settings, run from its build tree or
// installed.
#include "app/install_layout.h"
#include "ports/child_process.h"
#include "settings/deployment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// The environment variables a test sets, put back afterwards.
class Environment {
public:
    // Puts the values back in the order they were saved, so a name should be set only once per
    // object. A variable that did not exist before is removed rather than left empty.
    ~Environment() {
        for (const auto& [name, old] : m_saved) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Saves the old value before changing it. No value means the variable is unset, which is not
    // the same as setting it to an empty string.
    void set(const char* name, const std::optional<std::string>& value) {
        // The pointer from getenv may stop being valid once the environment changes, so the text
        // is copied into m_saved before setenv runs.
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST(InstallLayout, TheDataDirectoryComesFromTheOptionTheEnvironmentOrTheUsersDataHome) {
    TempDir dir;
    const fs::path installed = dir / "root/usr/bin";
    fs::create_directories(installed);
    // The installed tree gets a share/valmorka beside its bin; the build tree below has none.
    fs::create_directories(dir / "root/usr/share/valmorka");
    const fs::path buildTree = dir / "build/dev";
    fs::create_directories(buildTree);
    // The rows go down the order of precedence and leave the lower sources set: the first has
    // /data, /xdg and /home/p as well and must still give /jinde. With a relative XDG_DATA_HOME
    // the choice falls to .local/share under HOME.
    const struct {
        const char* name;
        std::optional<std::string> option, valmorkaData, xdg, home;
        fs::path program;
        std::optional<fs::path> chosen; // nothing: refused
    } cases[] = {
        {"the option first", "/jinde", "/data", "/xdg", "/home/p", installed, fs::path("/jinde")},
        {"then VALMORKA_DATA", std::nullopt, "/data", "/xdg", "/home/p", installed, fs::path("/data")},
        {"installed: the data home", std::nullopt, std::nullopt, (dir / "xdg").string(), "/home/p", installed,
         dir / "xdg/Valmorka"},
        {"a relative XDG_DATA_HOME counts for nothing", std::nullopt, std::nullopt, "xdg",
         (dir / "home").string(), installed, dir / "home/.local/share/Valmorka"},
        {"no home at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, installed, std::nullopt},
        {"a build tree keeps its own", std::nullopt, std::nullopt, (dir / "xdg").string(), "/home/p",
         buildTree, buildTree},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so the real environment is back before the next one. All three
        // variables are set or unset each time, and nothing from the developer's own shell can
        // decide a case.
        Environment env;
        env.set("VALMORKA_DATA", c.valmorkaData);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        std::string why;
        const auto chosen = chooseDataDir(c.option, c.program, &why);
        EXPECT_EQ(chosen, c.chosen) << c.name;
        if (!c.chosen) {
            EXPECT_TRUE(why.starts_with("Nelze určit datový adresář")) << why;
        }
        // Only a directory derived from the data home is expected to be created. For one named by
        // the option or by VALMORKA_DATA the test makes no such demand.
        if (chosen && c.program == installed && !c.option && !c.valmorkaData) {
            EXPECT_TRUE(fs::is_directory(*chosen)) << c.name; // made at the first start
        }
    }
}

TEST(InstallLayout, TheDeploymentSettingsOfTheDataDirectoryComeBeforeTheShippedTemplate) {
    TempDir dir;
    const fs::path program = dir / "root/usr/bin";
    fs::create_directories(program);
    writeBytes(dir / "root/usr/share/valmorka/Nasazeni.cfg", "[Global]\r\nWebAddress=www.sablona.cz\r\n");
    fs::create_directories(dir / "data");
    // The data directory exists but holds no Nasazeni.cfg yet, so the template under share is
    // used. The second load must see the file written in between.
    EXPECT_EQ(Deployment::load(dir / "data", program).webAddress, "www.sablona.cz");
    writeBytes(dir / "data/Nasazeni.cfg", "[Global]\r\nWebAddress=www.obchod.cz\r\n");
    EXPECT_EQ(Deployment::load(dir / "data", program).webAddress, "www.obchod.cz");
}

// The kiosk session starts the till again after a crash, and ends when the cashier ends the till.
TEST(InstallLayout, TheKioskSessionRestartsTheTillOnlyAfterACrash) {
    TempDir dir;
    // A normal exit ends the session and passes its status on, so "1" gives one run and status 1.
    // Death by a signal brings another run: with kill, kill, 0 the first two runs die, the third
    // exits with 0, and that makes three runs and status 0.
    const struct {
        const char* name;
        const char* ends; // how each run of the till ends, one per line
        int runs;
        int status;
    } cases[] = {
        {"ended from the menu", "0\n", 1, 0},
        {"two crashes, then ended", "kill\nkill\n0\n", 3, 0},
        {"refused to start", "1\n", 1, 1},
    };
    for (const auto& c : cases) {
        writeBytes(dir / "plan", c.ends);
        writeBytes(dir / "runs", "");
        // A till that ends as the plan says: its first line, which it then takes off.
        writeBytes(
            dir / "bin/valmorka",
            "#!/bin/sh\necho run >> \"$KIOSK_TEST/runs\"\nend=$(head -n 1 \"$KIOSK_TEST/plan\")\n"
            "tail -n +2 \"$KIOSK_TEST/plan\" > \"$KIOSK_TEST/plan.next\"; mv \"$KIOSK_TEST/plan.next\" "
            "\"$KIOSK_TEST/plan\"\n[ \"$end\" = kill ] && kill -9 $$\nexit \"$end\"\n");
        // The shell passes over files on PATH that may not be executed.
        fs::permissions(dir / "bin/valmorka", fs::perms::owner_all);
        const ProcessResult r =
            runProcess({"sh", (fs::path(VALMORKA_SOURCE_DIR) / "deploy/linux/valmorka-kiosk").string()}, {},
                       {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin",
                        "KIOSK_TEST=" + dir.path().string(), "VALMORKA_KIOSK_PAUSE=0", "DISPLAY="});
        EXPECT_EQ(r.exitCode, c.status) << c.name << ": " << r.errors;
        const std::string runs = readBytes(dir / "runs");
        // Each start adds one line, so the line count is the number of runs, the first included.
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), c.runs) << c.name;
    }
}
