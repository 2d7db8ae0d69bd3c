/*
 * Checks who is called by a change notice: a callback is reached as long as its Subscription
 * object lives, and notify() hands it the changed parts.
 */
#include "store/changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace valmorka;

TEST(Changes, ViewsAreToldThePartsUntilTheirSubscriptionGoes) {
    Changes changes;
    std::vector<Changes::Parts> first, second;
    auto a = changes.subscribe([&](Changes::Parts p) { first.push_back(p); });
    {
        auto b = changes.subscribe([&](Changes::Parts p) { second.push_back(p); });
        changes.notify(4);
    }
    // Without an argument the notice means all parts; b left with its scope, so only the first
    // list grows.
    changes.notify();
    EXPECT_EQ(first, (std::vector<Changes::Parts>{4, Changes::kAll}));
    EXPECT_EQ(second, (std::vector<Changes::Parts>{4}));

    a = Changes::Subscription(); // giving up a subscription by assignment ends it too
    changes.notify();
    EXPECT_EQ(first.size(), 2u);
}

TEST(Changes, AViewThatEndsAnotherDuringTheNoticeKeepsItFromBeingCalled) {
    Changes changes;
    int calls = 0;
    // Optional, so that the first callback can refer to it before the second subscription exists.
    std::optional<Changes::Subscription> later;
    auto first = changes.subscribe([&](Changes::Parts) { later.reset(); });
    later = changes.subscribe([&](Changes::Parts) { ++calls; });
    changes.notify();
    EXPECT_EQ(calls, 0);

    // A subscription may outlive the object it followed.
    auto source = std::make_unique<Changes>();
    auto orphan = source->subscribe([&](Changes::Parts) { ++calls; });
    // From here orphan is destroyed after its source, and its destructor must cope with that.
    source.reset();
    EXPECT_EQ(calls, 0);
}
