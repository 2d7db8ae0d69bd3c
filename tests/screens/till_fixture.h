/*
 * Prepares a running till for the screen tests: it writes the settings, three cards and a category
 * to the test directory, then builds the screens, runs the start-up step and brings the window to
 * a fixed size. The helpers find widgets by object name and read accounts and stock back from the
 * files, so a test can compare what the screen shows with what was stored.
 */
#pragma once

#include "screens/screen_fixture.h"
#include "store/record_file.h"
#include "till/tform2.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace valmorka::test {

// The till at its design size after the start-up step, with three cards in one category.
struct TillScreen : ::testing::Test {
    ScreenFixture f;
    TForm2* till = nullptr;

    void SetUp() override {
        for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
            std::filesystem::create_directories(f.t.file(d));
        writeBytes(f.t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
        card("111", "Jmeno=Rohlík\r\nCena=3,5\r\nSkladem=100\r\n");
        card("222", "Jmeno=Chléb\r\nCena=32,9\r\nSkladem=10\r\nBarva=FF8000\r\nPismo=FFFFFF\r\n");
        card("333", "Jmeno=Mléko\r\nCena=19,9\r\nSkladem=10\r\n");
        writeBytes(f.t.file("Kategorie/Pečivo.dat"), "111\r\n222\r\n333\r\n");
        // The files above must be in place before the screens are built and started, as the till
        // shows the category and its goods from the start.
        f.make();
        f.startUp();
        till = f.screens->form2();
        till->showNormal();
        // The menu bar's height is added so that the central area comes out at 1195 by 655
        // whatever the style's menu height is.
        till->resize(1195, 655 + till->menuBar()->sizeHint().height());
        QApplication::processEvents();
    }
    void card(const std::string& code, const std::string& body) {
        writeBytes(f.t.file("SkladoveKarty/" + code + ".dat"), "[Global]\r\n" + body);
    }
    // A missing widget is recorded as a failure and null is returned: ASSERT cannot be used in a
    // function that returns a value.
    template <typename T = QWidget> T* w(const char* name) {
        T* found = till->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* ean() { return w<QComboBox>("EAN")->lineEdit(); }
    // Loads the file anew at each call, so a test sees what has been saved and not a copy held in
    // memory.
    RecordDocument account() { return RecordFile(f.t.file("Ucet1.dat")).load(); }
    std::string stock(const char* code) {
        return RecordFile(f.t.file(std::string("SkladoveKarty/") + code + ".dat"))
            .readText("Global", "Skladem", "");
    }
};

} // namespace valmorka::test
