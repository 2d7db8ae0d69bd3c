/*
 * Runs small programs through runProcess and checks the exit code, both outputs and the started
 * flag.
 */
#include "ports/child_process.h"

#include <gtest/gtest.h>

using namespace valmorka;

TEST(ChildProcess, FeedsInputAndCollectsBothOutputs) {
    // More than a pipe holds in both directions at once.
    std::string input;
    for (int i = 0; input.size() < 300'000; ++i)
        input += "řádek " + std::to_string(i) + "\n";
    const ProcessResult cat = runProcess({"cat"}, input);
    EXPECT_TRUE(cat.started);
    EXPECT_EQ(cat.exitCode, 0);
    EXPECT_EQ(cat.output, input);

    // The second "sh" becomes $0, so the text with ";" and "$(c)" is $1 and must come back
    // unexpanded, as one argument.
    const ProcessResult sh = runProcess(
        {"sh", "-c", "echo \"$1\" >&2; echo \"$X\"; exit 3", "sh", "a; b $(c)"}, {}, {"X=prostředí"});
    EXPECT_EQ(sh.exitCode, 3);
    EXPECT_EQ(sh.errors, "a; b $(c)\n");
    EXPECT_EQ(sh.output, "prostředí\n");

    EXPECT_FALSE(runProcess({"/nonexistent/program"}).started);
}
