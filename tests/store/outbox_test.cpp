// The outbox of records that must leave the till: kept whole, offered oldest first, removed only when
// the receiver confirmed them, and what interrupted writes left in it is cleared at the next start.
#include "store/commit.h"
#include "store/outbox.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

TEST(Outbox, OffersTheRecordsOldestFirstAndRemovesOnlyTheConfirmed) {
    TempDir dir;
    const DataDir data(dir.path());
    const Outbox box(data, "Odchozi/Zkouska");
    EXPECT_EQ(box.count(), 0u); // no directory yet
    for (const char* r : {"první", "druhý", "poškozený", "čtvrtý"})
        box.add(r);
    ASSERT_EQ(box.count(), 4u);
    EXPECT_EQ(box.read(box.waiting()[1]), "druhý");

    // The receiver takes the first, refuses the second: the round ends there.
    std::vector<std::string> offered;
    auto round = box.send([&](const fs::path&, const std::string& bytes) {
        offered.push_back(bytes);
        return bytes == "první" ? Outbox::Delivery::Confirmed : Outbox::Delivery::Failed;
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"první", "druhý"}));
    EXPECT_EQ(round.sent, 1u);
    EXPECT_EQ(round.failed, 1u);
    EXPECT_EQ(round.waiting, 3u);

    // A record that cannot go as it is stays and does not stop the round; the limit counts tries.
    offered.clear();
    round = box.send(
        [&](const fs::path&, const std::string& bytes) {
            offered.push_back(bytes);
            return bytes == "poškozený" ? Outbox::Delivery::Skipped : Outbox::Delivery::Confirmed;
        },
        2);
    EXPECT_EQ(offered, (std::vector<std::string>{"druhý", "poškozený", "čtvrtý"}));
    EXPECT_EQ(round.sent, 2u);
    ASSERT_EQ(box.count(), 1u);
    EXPECT_EQ(box.read(box.waiting()[0]), "poškozený");
}

TEST(Outbox, ARecordIsWrittenWithTheCommitThatMakesItTrue) {
    TempDir dir;
    const DataDir data(dir.path());
    const Outbox box(data, "Odchozi/Zkouska");
    {
        FileCommit commit(data, "zkouška");
        commit.write(dir / "Ucet1.dat", "[Data]\r\nPolozek=0\r\n");
        box.add("záznam", &commit);
        EXPECT_EQ(box.count(), 0u);
        commit.apply();
    }
    ASSERT_EQ(box.count(), 1u);
    // A write into the outbox that a crash interrupted leaves a temporary file; the start removes it.
    writeBytes(box.directory() / ".00000000000000000001-000000-00000000.dat.a1B2c3", "polovina");
    EXPECT_EQ(box.count(), 1u);
    EXPECT_EQ(recoverDataDir(data).temporaryFilesRemoved, 1u);
    EXPECT_EQ(box.read(box.waiting()[0]), "záznam");
}
