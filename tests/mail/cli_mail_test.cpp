/*
 * Runs the command line's mail and update commands against servers on loopback and checks exit
 * status and printed text. Each test writes the server's port into the configuration of a
 * temporary data directory, then runs one command that succeeds and one that fails against the
 * same server.
 */
#include "cli.h"
#include "store/record_file.h"
#include "support/cli_runner.h"
#include "support/peer_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace valmorka;
using namespace valmorka::test;

TEST(CliMail, TestMailPrintsTheStatusAndFailsWhenRefused) {
    TempDir home;
    // The variable belongs to the whole process and outlives the test, so each test here sets it
    // anew to its own directory.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    SmtpPeer peer({"--reject-rcpt", "nikdo@example.cz"});
    ASSERT_NE(peer.port(), 0);
    TempDir dir;
    RecordFile(dir / "Valmorka.cfg").edit([&peer](RecordDocument& d) {
        d.writeText("Global", "SMTPServer", "127.0.0.1");
        d.writeText("Global", "SMTPPort", std::to_string(peer.port()));
        d.writeText("Global", "SMTPUserName", "");
    });
    const auto sent = runCli(dir, {"mail", "test", "majitel@example.cz"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "OK: Příjemců: 1 Příloh: 0\n");
    EXPECT_NE(peer.summary().find("subject: Valmorka - TEST\n"), std::string::npos);

    // The account is the same; only the recipient differs. The refusal is printed on standard
    // output, not on the error stream.
    const auto refused = runCli(dir, {"mail", "test", "nikdo@example.cz"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.starts_with("Server odmítl příjemce: 550")) << refused.out;
}

TEST(CliMail, UpdateCheckPrintsBothVersionsAndFailsWhenTheDownloadDoes) {
    TempDir home;
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    TempDir root;
    PeerProcess http("http_server.py", {"--root", root.path().string()});
    ASSERT_NE(http.port(), 0);
    writeBytes(root / "UpDate.dat", "[UPDATE]\r\nVer=1.40\r\n");
    const std::string base = "http://127.0.0.1:" + std::to_string(http.port()) + "/";

    TempDir dir;
    writeBytes(dir / "Nasazeni.cfg", "[Global]\r\nUpdateURL=" + base + "UpDate.dat\r\n");
    const auto ok = runCli(dir, {"update", "check"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "Místní verze: 1.32\nVzdálená verze: 1.40\n");

    // The server still answers but has no such file, so the command fails with the HTTP status on
    // the error stream.
    writeBytes(dir / "Nasazeni.cfg", "[Global]\r\nUpdateURL=" + base + "Chybi.dat\r\n");
    const auto missing = runCli(dir, {"update", "check"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("HTTP 404"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "UpDate.dat")); // deleted before the download
}
