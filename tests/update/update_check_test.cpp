/*
 * Tests the program's update check: it removes the old version file, downloads UpDate.dat from the
 * configured address, compares the version text inside with the local one and, after a yes, starts
 * the updater and ends the program. A local HTTP peer serves the version file, while the test
 * system records dialogs and started programs. Answers must be queued before the check runs,
 * because it asks within the same call. Other tests cover failed downloads, control codes in the
 * server's text and where the updater may be started from.
 */
#include "store/errors.h"
#include "support/peer_process.h"
#include "support/test_support.h"
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// A data directory whose deployment takes the update description from `url`.
struct UpdateSystem {
    TestSystem t;
    // Counts how often the program was asked to end, so a test can tell no end from one or from a
    // repeated one.
    int ended = 0;
    explicit UpdateSystem(const std::string& url) {
        writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nUpdateURL=" + url + "\r\nUpdater=Aktualizace.sh\r\n");
        t.make();
    }
    // The returned function keeps a pointer to this object, so it must not be used after the
    // object is gone.
    std::function<void()> endProgram() {
        return [this] {
            ++ended;
            t->lifecycle.requestEnd();
        };
    }
};

// A version unlike both the local one and those served, so a check that read this leftover file
// would be noticed.
const std::string kOldFile = "[UPDATE]\r\nVer=1.30\r\n";

} // namespace

TEST(UpdateCheck, AnyOtherVersionTextOffersTheUpdate) {
    HttpPeer http;
    ASSERT_NE(http.process.port(), 0);
    std::string garbage;
    // Multiplying by 37, an odd number, takes the bytes through all 256 values before they repeat,
    // zero and line ends included, and gives the same garbage on each run.
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256);
    const struct {
        const char* name;
        std::string served;
        DialogButton answer; // ButtonNone: no question expected
        bool updaterStarted;
    } cases[] = {
        {"same version", "[UPDATE]\r\nVer=1.32\r\nSoubory=5\r\n", ButtonNone, false},
        {"newer, No", "[UPDATE]\r\nVer=1.33\r\n", ButtonNo, false},
        {"older, Yes", "[update]\nver = 1.31\n", ButtonYes, true},
        {"HTML error page with status 200", "<html><body><h1>Chyba 500</h1></body></html>", ButtonNone,
         false},
        {"binary garbage", garbage, ButtonNone, false},
    };
    for (const auto& c : cases) {
        writeBytes(http.root / "UpDate.dat", c.served);
        UpdateSystem u(http.url());
        writeBytes(u.t.file("UpDate.dat"), kOldFile);
        if (c.answer != ButtonNone) u.t.dialogs.answers.push_back(c.answer);
        u.t->update.StahniAktualizacniSkriptButClick(u.endProgram());

        // The download replaces the local file whatever it contains, even when no question
        // follows.
        EXPECT_EQ(readBytes(u.t.file("UpDate.dat")), c.served) << c.name;
        if (c.answer == ButtonNone) {
            EXPECT_TRUE(u.t.dialogs.shown.empty()) << c.name;
        } else {
            ASSERT_EQ(u.t.dialogs.shown.size(), 1u) << c.name;
            EXPECT_EQ(u.t.dialogs.shown[0].kind, MessageKind::Confirmation);
            // In the table 1.31 is the case answered with yes and 1.33 the one answered with no,
            // so the answer tells the version.
            const std::string remote = c.answer == ButtonYes ? "1.31" : "1.33";
            EXPECT_EQ(u.t.dialogs.shown[0].text,
                      "Existuje nová verze, přejete si aktualizovat nyní?\nMístní verze: 1.32\n"
                      "Vzdálená verze: " +
                          remote)
                << c.name;
        }
        EXPECT_EQ(u.t.shell.started.size(), c.updaterStarted ? 1u : 0u) << c.name;
        EXPECT_EQ(u.ended, c.updaterStarted ? 1 : 0) << c.name;
        EXPECT_EQ(u.t->lifecycle.StavSystemu(), c.updaterStarted ? "KONEC" : "START") << c.name;
    }
}

TEST(UpdateCheck, TheServersVersionTextIsShownWithoutItsControlCodes) {
    HttpPeer http;
    ASSERT_NE(http.process.port(), 0);
    writeBytes(http.root / "UpDate.dat", "[UPDATE]\r\nVer=\x1b[2J1.33\x07" + std::string(500, 'x') + "\r\n");
    UpdateSystem u(http.url());
    u.t.dialogs.answers.push_back(ButtonNo);
    u.t->update.StahniAktualizacniSkriptButClick(u.endProgram());
    ASSERT_EQ(u.t.dialogs.shown.size(), 1u);
    // The escape and bell characters are dropped while the printable rest stays. The text is cut
    // at 40 characters, the 7 of [2J1.33 and 33 of the x, and an ellipsis marks the cut.
    EXPECT_EQ(u.t.dialogs.shown[0].text, "Existuje nová verze, přejete si aktualizovat nyní?\nMístní verze: 1.32\n"
                                         "Vzdálená verze: [2J1.33" +
                                             std::string(33, 'x') + "…");
}

// The old version file goes before the download, as the check's first step: a download that fails
// leaves none for the updater to read.
TEST(UpdateCheck, FailedDownloadRaisesAndLeavesNoVersionFile) {
    HttpPeer http;
    ASSERT_NE(http.process.port(), 0);
    const std::string nobody = "http://127.0.0.1:" + std::to_string(unusedPort()) + "/UpDate.dat";
    const struct {
        const char* name;
        std::string url;
        const char* message;
    } cases[] = {
        {"HTTP 404", http.url("Chybi.dat"), "server vrátil HTTP 404"},
        {"no server", nobody, "Nelze se připojit k serveru 127.0.0.1"},
        {"not HTTP", "file:///etc/passwd", "Spojení se serverem"},
    };
    for (const auto& c : cases) {
        UpdateSystem u(c.url);
        writeBytes(u.t.file("UpDate.dat"), kOldFile);
        const auto start = std::chrono::steady_clock::now();
        try {
            u.t->update.StahniAktualizacniSkriptButClick(u.endProgram());
            // Reached only when the check returns without an exception, which would hide the
            // failure from the user.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DownloadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(u.t.file("UpDate.dat"))) << c.name;
        EXPECT_TRUE(u.t.dialogs.shown.empty()) << c.name;
        EXPECT_EQ(u.ended, 0) << c.name;
    }
}

TEST(UpdateCheck, TheUpdaterComesFromTheDataDirectoryAndTheProgramEnds) {
    UpdateSystem u("");
    // With no address the check ends before any download or question, and the program keeps
    // running.
    u.t->update.StahniAktualizacniSkriptButClick(u.endProgram()); // no update address: nothing to check
    EXPECT_TRUE(u.t.dialogs.shown.empty());
    EXPECT_EQ(u.ended, 0);

    u.t->update.AktualizaceUpDate1Click(u.endProgram());
    // The updater's name from the deployment file is joined to the data directory, and the full
    // path is what gets started.
    EXPECT_EQ(u.t.shell.started, (std::vector<std::string>{u.t.file("Aktualizace.sh").string()}));
    EXPECT_EQ(u.ended, 1);
    EXPECT_EQ(u.t->lifecycle.StavSystemu(), "KONEC");

    UpdateSystem outside("");
    writeBytes(outside.t.file("Nasazeni.cfg"), "[Global]\r\nUpdater=../../bin/sh\r\n");
    // Made again so that the system takes the changed deployment file.
    outside.t.make();
    outside.t->update.AktualizaceUpDate1Click(outside.endProgram());
    // The name climbs out of the data directory, so nothing is started, yet the program is still
    // asked to end.
    EXPECT_TRUE(outside.t.shell.started.empty());
    EXPECT_EQ(outside.ended, 1);
}
