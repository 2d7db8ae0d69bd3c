/*
 * Checks how the till gets its quick-choices picture: how the address in the deployment file
 * becomes a picture URL, and what a download gives for a good, missing, oversized, slow or
 * unreachable source. A local HTTP peer serves files from its own root directory. The system under
 * test takes the address from Nasazeni.cfg, so that file is written before the system is made. The
 * last test goes through the command line and expects the same bytes in an output file.
 */
#include "support/cli_runner.h"
#include "support/peer_process.h"
#include "support/test_support.h"
#include "till/quick_choices.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The program's HTTP client with the deployment's QuickChoicesURL set to `url`.
struct QuickChoicesSystem {
    TestSystem t;
    explicit QuickChoicesSystem(const std::string& url) {
        writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nQuickChoicesURL=" + url + "\r\n");
        t.make();
    }
};

} // namespace

TEST(QuickChoices, TheAddressNamesThePictureOrItsDirectory) {
    // An address ending in a slash gets rychlevolby.jpg appended, one that names a file is kept as
    // it is, and an empty one stays empty.
    for (const auto& [url, expected] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"https://www.example.invalid/", "https://www.example.invalid/rychlevolby.jpg"},
             {"https://www.example.invalid/obr/nabidka.jpg", "https://www.example.invalid/obr/nabidka.jpg"}}) {
        QuickChoicesSystem s(url);
        EXPECT_EQ(s.t->quickChoices.pictureUrl(), expected) << url;
    }
    QuickChoicesSystem none("");
    EXPECT_EQ(none.t->quickChoices.downloadPicture(), std::nullopt); // no address, no request
}

TEST(QuickChoices, ThePictureIsDownloadedAndAFailureGivesNone) {
    HttpPeer http;
    ASSERT_NE(http.port(), 0);
    std::string jpeg("\xFF\xD8\xFF\xE0", 4);
    jpeg += std::string(5000, '\x55');
    writeBytes(http.root / "rychlevolby.jpg", jpeg);

    QuickChoicesSystem s(http.url(""));
    EXPECT_EQ(s.t->quickChoices.downloadPicture(), jpeg);

    // A missing file, a server error and a body of 9000000 bytes end alike, with no picture and no
    // exception, so a caller has one case to handle.
    for (const std::string path : {"chybi.jpg", "_/status/500", "_/size/9000000"}) {
        QuickChoicesSystem failing(http.url(path));
        EXPECT_EQ(failing.t->quickChoices.downloadPicture(), std::nullopt) << path;
    }
    QuickChoicesSystem unreachable("http://127.0.0.1:" + std::to_string(unusedPort()) + "/");
    EXPECT_EQ(unreachable.t->quickChoices.downloadPicture(), std::nullopt);
}

// A byte now and then never trips the stall limit: the whole download has its bound, connecting plus
// receiving.
TEST(QuickChoices, AServerThatDripsIsLeftAtTheDownloadsBound) {
    HttpPeer http;
    ASSERT_NE(http.port(), 0);
    QuickChoicesSystem s(http.url("_/drip"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.t->quickChoices.downloadPicture(), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    // The 1500 ms are slack for the test's own overhead on top of the two limits.
    EXPECT_LT(took, std::chrono::milliseconds(QuickChoices::kConnectMs + QuickChoices::kReceiveMs + 1500));
}

TEST(QuickChoices, TheCommandLineFetchesThePictureAsTheScreenDoes) {
    HttpPeer http;
    ASSERT_NE(http.port(), 0);
    // The space ends the hex escape; a letter from a to f straight after it would be read as one
    // more digit.
    writeBytes(http.root / "rychlevolby.jpg", "\xFF\xD8\xFF obrázek");
    TempDir dir;
    writeBytes(dir / "Nasazeni.cfg", "[Global]\r\nQuickChoicesURL=" + http.url("") + "\r\n");
    const auto out = dir / "volby.jpg";
    const auto r = runCli(dir, {"quick-choices", "fetch", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(out), "\xFF\xD8\xFF obrázek");

    // The next run reads the changed address. A failed fetch gives exit status 1 and one line on
    // the error output.
    writeBytes(dir / "Nasazeni.cfg", "[Global]\r\nQuickChoicesURL=" + http.url("chybi.jpg") + "\r\n");
    const auto missing = runCli(dir, {"quick-choices", "fetch", (dir / "jine.jpg").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Obrázek rychlých voleb nelze stáhnout.\n");
}
