// One writer at a time on a data directory: the app against a second app and against commands, commands
// against each other, and a lock that dies with its process.
#include "app/data_guard.h"
#include "store/data_lock.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace valmorka;
using namespace valmorka::test;
using Result = DataDirLock::Result;
using namespace std::chrono_literals;

TEST(DataDirLock, TheAppExcludesASecondAppAndCommandsThatChangeData) {
    TempDir dir;
    DataDirLock app;
    ASSERT_EQ(app.lockForApp(dir.path(), 0ms), Result::Acquired);

    DataDirLock other;
    EXPECT_EQ(other.lockForApp(dir.path(), 0ms), Result::AppRunning);
    EXPECT_EQ(other.lockForChange(dir.path()), Result::AppRunning);
    // Reading is answered with Busy where changing gets AppRunning, and none of the three refusals
    // may leave `other` holding anything.
    EXPECT_EQ(other.lockForReading(dir.path()), Result::Busy);
    EXPECT_FALSE(other.held());

    // The same held lock stops the guard too, which turns the refusal into a sentence for the user
    // with the directory path in it.
    const AppDataDir second = openDataDirForApp(dir.path(), 0ms);
    EXPECT_EQ(second.refusal,
              "Nad datovým adresářem " + dir.path().string() +
                  " už běží jiná pokladna Valmorka. Dvě pokladny nad stejnými daty spustit nelze.");

    app.release();
    // An object that was refused before can still take the lock once the app lets go.
    EXPECT_EQ(other.lockForChange(dir.path()), Result::Acquired);
}

TEST(DataDirLock, CommandsWaitForEachOtherAndTheAppDoesNotWaitForEver) {
    TempDir dir;
    DataDirLock first;
    ASSERT_EQ(first.lockForChange(dir.path()), Result::Acquired);

    DataDirLock app;
    EXPECT_EQ(app.lockForApp(dir.path(), 0ms), Result::CommandRunning);
    // The refused app must not keep the directory from the commands.
    EXPECT_FALSE(app.held());

    // Atomic because the second thread sets it while this one reads it. lockForChange is given no
    // time limit and waits for `first` instead of giving up.
    std::atomic<bool> secondHasIt{false};
    std::thread second([&] {
        DataDirLock lock;
        EXPECT_EQ(lock.lockForChange(dir.path()), Result::Acquired);
        secondHasIt = true;
    });
    // Needs no sleep: while `first` holds the lock the flag cannot be set, whether or not the
    // thread has started yet.
    EXPECT_FALSE(secondHasIt);
    first.release();
    second.join();
    EXPECT_TRUE(secondHasIt);
}

TEST(DataDirLock, ALockDiesWithItsProcess) {
    TempDir dir;
    // The child reports through this pipe, so the parent's blocking read returns only after the
    // child has tried to lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not run on into the test framework. It keeps the lock until SIGKILL, which
    // runs no destructors, so only the end of the process can free it.
    if (child == 0) {
        DataDirLock lock;
        const char ok = lock.lockForApp(dir.path(), 0ms) == Result::Acquired ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    DataDirLock lock;
    EXPECT_EQ(lock.lockForChange(dir.path()), Result::AppRunning);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned, so the child is gone and the lock must be free at once.
    EXPECT_EQ(lock.lockForChange(dir.path()), Result::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(DataDirLock, WhileTheAppRunsTheCommandLineReadsButDoesNotChange) {
    TempDir dir;
    writeBytes(dir / "SkladoveKarty/8594.dat", "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nSkladem=10\r\n");
    DataDirLock app;
    ASSERT_EQ(app.lockForApp(dir.path(), 0ms), Result::Acquired);

    const auto refused = runCli(dir, {"till", "add", "8594"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Nad datovým adresářem " + dir.path().string() +
                               " běží pokladna Valmorka. Příkaz, který mění data, nelze provést, dokud ji "
                               "neukončíte.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Ucet1.dat"));

    const auto list = runCli(dir, {"card", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "8594\tRohlík\t3,5\t10\n");

    app.release();
    // The command refused above now succeeds, so only the app's lock stood in its way.
    EXPECT_EQ(runCli(dir, {"till", "add", "8594"}).status, 0);
}
