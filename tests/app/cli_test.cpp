#include "cli.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace valmorka;
using namespace valmorka::test;

TEST(Cli, IniCommandsUseTheRecordFileRules) {
    TempDir dir;
    EXPECT_EQ(runCli(dir, {"ini", "set", "Ucet1.dat", "Data", "Polozek", "3"}).status, 0);
    EXPECT_EQ(readBytes(dir / "Ucet1.dat"), "[Data]\r\nPolozek=3\r\n");
    auto r = runCli(dir, {"ini", "get", "Ucet1.dat", "DATA", "polozek"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(runCli(dir, {"ini", "get", "Ucet1.dat", "Data", "Nic", "výchozí"}).out, "výchozí\n");
    EXPECT_EQ(runCli(dir, {"ini", "erase", "Ucet1.dat", "Data"}).status, 0);
    EXPECT_EQ(readBytes(dir / "Ucet1.dat"), "");
}

TEST(Cli, FilesStayInsideTheDataDirectory) {
    TempDir dir;
    for (const char* file : {"../x.dat", "/tmp/x.dat", "a/../../x.dat"}) {
        const auto r = runCli(dir, {"ini", "set", file, "A", "k", "v"});
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x.dat"));
}

TEST(Cli, ConfigShowsValuesInForceButNoSecrets) {
    TempDir dir;
    TempDir home;
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(runCli(dir, {"config", "get", "CharsPerLine"}).out, "45\n");
    EXPECT_EQ(runCli(dir, {"config", "set", "CharsPerLine", "32"}).status, 0);
    EXPECT_EQ(runCli(dir, {"config", "get", "charsperline"}).out, "32\n");
    EXPECT_EQ(runCli(dir, {"config", "set", "SMTPPassWord", "tajne"}).status, 0);
    EXPECT_EQ(readBytes(dir / "Valmorka.cfg").find("tajne"), std::string::npos);
    const auto secret = runCli(dir, {"config", "get", "SMTPPassWord"});
    EXPECT_EQ(secret.status, 1);
    EXPECT_EQ(secret.out.find("tajne"), std::string::npos);
    EXPECT_EQ(runCli(dir, {"config", "set", "SMTPPort", "abc"}).status, 1);
    EXPECT_EQ(runCli(dir, {"config", "get", "Neexistuje"}).status, 2);
}

TEST(Cli, UsageAndFailures) {
    TempDir dir;
    EXPECT_EQ(runCli(dir, {}).status, 2);
    EXPECT_EQ(runCli(dir, {"ini", "get", "a"}).status, 2);
    EXPECT_EQ(runCli(dir, {"nic", "takoveho"}).status, 2);
    std::ostringstream out, err;
    EXPECT_EQ(valmorka::cli::run({"--version"}, dir.path().string(), out, err), 0);
    EXPECT_EQ(out.str(), "Valmorka 1.32\n");
    EXPECT_EQ(valmorka::cli::run({"--data-dir", (dir / "gone").string(), "ini", "get", "a", "b", "c"},
                                 dir.path().string(), out, err),
              1);
    std::filesystem::create_directory(dir / "Ucet1.dat");
    const auto r = runCli(dir, {"ini", "set", "Ucet1.dat", "A", "k", "v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Nelze zapsat"), std::string::npos);
}
