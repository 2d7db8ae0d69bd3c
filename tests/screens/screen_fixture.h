#pragma once

#include "app/qt_screens.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace valmorka::test {

// A data directory, doubled ports and every screen, offscreen.
struct ScreenFixture {
    TestSystem t;
    std::unique_ptr<Screens> screens;

    Screens& make() {
        screens.reset();
        screens = std::make_unique<Screens>(*t);
        return *screens;
    }
    // Runs the system timer's first tick (the start-up step), answering the mail question with No.
    void startUp() {
        if (!screens) make();
        if (t->settings.storedSmtpServer() == "localhost") t.dialogs.answers.push_back(ButtonNo);
        t->lifecycle.tick(*screens);
    }
    template <typename T> T* find(const QObject* parent, const char* name) {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace valmorka::test
