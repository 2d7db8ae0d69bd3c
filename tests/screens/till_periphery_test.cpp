/*
 * Exercises what surrounds selling on the till: touch dialogs, calculator, about box, manual,
 * quick choices and the two notices about waiting sales and mails. The dialog tests answer a
 * blocking call from a timer that runs in the dialog's own event loop. The other tests use the
 * started till and drive it by keys, clicks and the clock double. The picture download is held by
 * a gated HTTP client, which lets a test look at the screen while the request is still open.
 */
#include "app/tform1.h"
#include "net/http_client.h"
#include "receipt/eet_submission.h"
#include "screens/till_fixture.h"
#include "support/eet_support.h"
#include "till/tform3.h"
#include "till/tform7.h"
#include "ui/calculator_widget.h"
#include "ui/manual_window.h"
#include "ui/qt_application.h"
#include "ui/qt_dialogs.h"
#include "ui/touch_button.h"
#include "ui/touch_input_dialog.h"

#include <QAction>
#include <QBuffer>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Runs `answer` on the modal dialog that `ask` opens, once it is shown.
template <typename Ask> auto whileModal(std::function<void(TouchInputDialog&)> answer, Ask ask) {
    // ask() blocks in the dialog's nested event loop, so the answer has to come from inside that
    // loop. The timer is started first and looks every 5 ms for an active TouchInputDialog; the
    // value ask() returns is handed on to the caller.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<TouchInputDialog*>(QApplication::activeModalWidget());
        // The dialog may not exist yet or may not be shown yet; the next timeout tries again.
        if (!dialog || !dialog->isVisible()) return;
        // The timer is stopped before the answer runs, so that events processed during the answer
        // cannot start it a second time. deleteLater is needed because this code runs inside the
        // timer's own signal.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start();
    return ask();
}

void tap(TouchInputDialog& d, const char* label) {
    TouchButton* key = d.key(QString::fromUtf8(label));
    // ASSERT leaves tap() alone: the caller records the failure and goes on with its next key.
    ASSERT_NE(key, nullptr) << label;
    QTest::mouseClick(key, Qt::LeftButton);
}

} // namespace

TEST(QtDialogs, QtsOwnDialogsSpeakCzech) {
    // The cast holds only if the test program was started with a ValmorkaApplication as its
    // application object.
    EXPECT_TRUE(static_cast<ValmorkaApplication*>(qApp)->czechLoaded());
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Zrušit"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Otevřít"));
    QColorDialog colours;
    QStringList texts;
    for (auto* b : colours.findChildren<QPushButton*>())
        texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Zrušit"))) << texts.join(QLatin1Char('|')).toStdString();
}

TEST(QtDialogs, TheQuantityIsAnsweredByTouch) {
    QtDialogs dialogs;
    const std::string caption = "Zadejte množství";
    const std::string prompt = "Zadejte množství (včetně desetinné čásky):";
    // Both tests with a returned value get it from the blocking call, while the lambda plays the
    // cashier at the open dialog.
    const std::optional<std::string> answer = whileModal(
        [&](TouchInputDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), caption);
            auto* label = d.findChild<QLabel*>(QStringLiteral("Vyzva"));
            EXPECT_EQ(label->text().toStdString(), prompt);
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            // The dialog must be at least 150 pixels wider than its caption, so that the title is
            // not cut short by what else stands in the title bar.
            EXPECT_GE(d.width(), QFontMetrics(d.font()).horizontalAdvance(d.windowTitle()) + 150);
            for (const char* k :
                 {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ",", "←", "C", "OK", "Zrušit"}) {
                TouchButton* key = d.key(QString::fromUtf8(k));
                ASSERT_NE(key, nullptr) << k;
                EXPECT_GE(key->width(), 48) << k;
                EXPECT_GE(key->height(), 48) << k;
            }
            EXPECT_EQ(d.field()->selectedText(), QStringLiteral("0,5")); // the first key replaces it
            // The prefilled "0,5" is selected, so "1" replaces it; then "1,", "1,2" and "1,26"
            // follow, the arrow takes the 6 away and 5 makes "1,25".
            for (const char* k : {"1", ",", "2", "6", "←", "5"})
                tap(d, k);
            EXPECT_EQ(d.text(), QStringLiteral("1,25"));
            tap(d, "OK");
        },
        [&] { return dialogs.numberBox(caption, prompt, "0,5"); });
    EXPECT_EQ(answer, "1,25");

    const std::optional<std::string> cancelled =
        whileModal([](TouchInputDialog& d) { tap(d, "Zrušit"); },
                   [&] { return dialogs.numberBox(caption, prompt, "0,5"); });
    EXPECT_EQ(cancelled, std::nullopt); // a cancelled quantity is no quantity
}

TEST(QtDialogs, TheMailAddressIsTypedOnTheScreensKeyboard) {
    QtDialogs dialogs;
    const std::string answer = whileModal(
        [](TouchInputDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Zadejte cílovou adresu:"));
            EXPECT_GE(d.width(), QFontMetrics(d.font()).horizontalAdvance(d.windowTitle()) + 150);
            // C empties the field first, otherwise the keys would have to deal with the prefilled
            // address.
            tap(d, "C");
            for (const char* k : {"⇧", "P", "e", "t", "r", "@", "o", "b", "c", "h", "o", "d", ".", "c", "z"})
                tap(d, k);
            tap(d, "OK");
        },
        [&] { return dialogs.inputBox("Zadejte cílovou adresu:", "E-Mail", "uctenky@example.cz"); });
    EXPECT_EQ(answer, "Petr@obchod.cz");
}

// The calculator is a tool window that stays on top, so the till remains visible behind it, unlike
// the screens that replace the till. The test works it by its buttons first and then by the
// keyboard.
TEST_F(TillScreen, TheCalculatorOpensAboveTheTill) {
    QTest::keyClick(till, Qt::Key_F8);
    TForm7* calc = f.screens->form7();
    ASSERT_TRUE(calc->isVisible());
    EXPECT_TRUE(till->isVisible());
    EXPECT_EQ(calc->calculator()->size(), QSize(301, 430));
    EXPECT_EQ(calc->windowTitle(), QStringLiteral("Kalkulátor"));
    EXPECT_EQ(calc->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(calc->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(calc->frameGeometry().center(), calc->screen()->availableGeometry().center());
    auto* display = calc->findChild<QLabel*>(QStringLiteral("Vysledek"));
    // Finds the button by its exact caption. The return after the click matters: a loop that ran
    // to its end means that no button has this caption, and that is the failure below.
    auto press = [calc](const char16_t* label) {
        for (auto* b : calc->findChildren<TouchButton*>()) {
            if (b->text() == QString::fromUtf16(label)) return QTest::mouseClick(b, Qt::LeftButton);
        }
        FAIL() << QString::fromUtf16(label).toStdString();
    };
    for (const char16_t* k : {u"0", u",", u"1", u"+", u"0", u",", u"2", u"="})
        press(k);
    // In binary floating point 0.1 + 0.2 is 0.30000000000000004, so the display must not show a
    // raw sum of doubles.
    EXPECT_EQ(display->text(), QStringLiteral("0,3"));
    // Typing digits after a finished sum starts a new number instead of adding to "0,3". The
    // operator moves 12 to the upper line as "12 ×" while 3 is being entered, and Return gives 36.
    QTest::keyClicks(calc->calculator(), QStringLiteral("12*3"));
    EXPECT_EQ(calc->findChild<QLabel*>(QStringLiteral("Mezivysledek"))->text(), QStringLiteral("12 ×"));
    QTest::keyClick(calc->calculator(), Qt::Key_Return);
    EXPECT_EQ(display->text(), QStringLiteral("36"));
    QTest::keyClick(calc->calculator(), Qt::Key_Delete);
    EXPECT_EQ(display->text(), QStringLiteral("0"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(calc));
    QTest::keyClick(calc->calculator(), Qt::Key_Escape); // closes the window, as on every small screen
    EXPECT_FALSE(calc->isVisible());
    EXPECT_TRUE(till->isVisible());
}

TEST_F(TillScreen, TheAboutBoxLeftAnyWayReturnsToTheTill) {
    TForm1* about = f.screens->form1();
    // Each way of leaving is a function run against a freshly opened box, so all three must end in
    // the same state: box hidden, till visible. The name goes into the failure message.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"tap", [about] { QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(300, 60)); }},
        {"Esc", [about] { QTest::keyClick(about, Qt::Key_Escape); }},
        // What the window manager's close button and Alt+F4 deliver.
        {"close", [about] { about->close(); }},
    };
    for (const auto& [name, leave] : ways) {
        // Ctrl+F1 is sent to the till, so every round relies on the round before having brought
        // the till back.
        QTest::keyClick(till, Qt::Key_F1, Qt::ControlModifier);
        ASSERT_TRUE(about->isVisible()) << name;
        EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("Zpet"))->isVisible()) << name;
        EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("Zpet"))->text(),
                  QStringLiteral("Klepnutím se vrátíte k pokladně"));
        leave();
        EXPECT_FALSE(about->isVisible()) << name;
        EXPECT_TRUE(till->isVisible()) << name;
    }
    // As the start-up screen it says nothing of the till.
    about->Back.clear();
    about->show();
    EXPECT_FALSE(about->findChild<QLabel*>(QStringLiteral("Zpet"))->isVisible());
    about->hide();
}

TEST_F(TillScreen, AboutBoxManualAndTheMakersLink) {
    QTest::keyClick(till, Qt::Key_F1, Qt::ControlModifier);
    TForm1* about = f.screens->form1();
    EXPECT_TRUE(about->isVisible());
    // Back is what makes the splash act as an about box: it names the screen that a click returns
    // to.
    EXPECT_EQ(about->Back, QStringLiteral("Form2"));
    EXPECT_FALSE(till->isVisible());
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(300, 60));
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(till->isVisible());

    // The program's own manual, read inside it: F1 and "Nápověda".
    ManualWindow* manual = f.screens->manual();
    // Both ways into the manual go through the same checks. Each round ends with Escape and the
    // till visible, which is the starting point the next one needs.
    for (const std::function<void()>& open :
         {std::function<void()>([this] { QTest::keyClick(till, Qt::Key_F1); }), std::function<void()>([this] {
              till->menuBar()->findChild<QAction*>(QStringLiteral("Npovda2"))->trigger();
          })}) {
        open();
        ASSERT_TRUE(manual->isVisible());
        EXPECT_FALSE(till->isVisible());
        EXPECT_TRUE(
            manual->browser()->toPlainText().startsWith(QStringLiteral("Valmorka – příručka pokladny")))
            << manual->browser()->toPlainText().left(80).toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowActive(manual));
        QTest::keyClick(manual, Qt::Key_Escape);
        EXPECT_TRUE(till->isVisible());
    }
    // No Manual.pdf: no entry, no button, nothing opened and nothing said.
    EXPECT_FALSE(till->menuBar()->findChild<QAction*>(QStringLiteral("ManualPdf"))->isVisible());
    EXPECT_TRUE(f.t.shell.opened.empty());
    EXPECT_TRUE(f.t.dialogs.shown.empty());
    // The shop's own Manual.pdf opens as it always did, from its entry and from the manual.
    writeBytes(f.t.file("Manual.pdf"), "%PDF-1.4\n");
    auto* help = till->menuBar()->findChild<QMenu*>(QStringLiteral("Npovda1"));
    // The menu is not opened here, so its signal is sent by hand. It is the moment at which the
    // entry learns that Manual.pdf has appeared in the meantime.
    Q_EMIT help->aboutToShow();
    QAction* pdf = till->menuBar()->findChild<QAction*>(QStringLiteral("ManualPdf"));
    EXPECT_TRUE(pdf->isVisible());
    pdf->trigger();
    ASSERT_EQ(f.t.shell.opened.size(), 1u);
    EXPECT_EQ(f.t.shell.opened[0], f.t.file("Manual.pdf").string());
    // The manual is opened again after the file was written, and this time its own button for the
    // PDF is shown.
    till->menuBar()->findChild<QAction*>(QStringLiteral("Npovda2"))->trigger();
    auto* button = manual->findChild<TouchButton*>(QStringLiteral("ManualPdfBut"));
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // One opening came from the menu entry and one from the button, so two calls reached the
    // shell.
    EXPECT_EQ(f.t.shell.opened.size(), 2u);
    manual->close();

    QTest::mouseClick(w("HTMlLabelBralix"), Qt::LeftButton);
    EXPECT_EQ(f.t.shell.opened.back(), f.t->deployment.supportWeb);
}

namespace {

// An HTTP client whose answer waits until the test lets it go, as a slow line does.
class GatedHttp : public HttpClient {
public:
    // A body means a 200 answer with that content; no body means that the request fails with a
    // connection error once it is released.
    explicit GatedHttp(std::optional<std::string> body) : m_body(std::move(body)) {}
    // Runs on the background thread and blocks there until release(). The address is noted before
    // the wait, so it is known even for a request that fails later.
    HttpResponse perform(const HttpRequest& request) override {
        std::unique_lock lock(m_mutex);
        urls.push_back(request.url);
        // The predicate is checked before sleeping, so a release() that comes ahead of the request
        // is not lost. It also guards against spurious wake-ups.
        m_released.wait(lock, [this] { return m_open; });
        if (!m_body) throw HttpError(HttpError::Kind::Connect, "Nelze se připojit.");
        HttpResponse response;
        response.status = 200;
        response.body = *m_body;
        return response;
    }
    // The gate opens once and stays open, which is why the test makes a new client for each round.
    void release() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_released.notify_all();
    }
    // Filled under the mutex but read by the test without it, so it may be read only after the
    // download has ended.
    std::vector<std::string> urls;

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    std::optional<std::string> m_body;
};

// Encodes a small one-coloured image. The same image and encoder give the same bytes at each call,
// so the test can call this again to compare with what the screen received.
std::string jpegPicture() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x60, 0xC0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

} // namespace

TEST_F(TillScreen, QuickChoicesShowTheDownloadedPictureWithoutHoldingTheTill) {
    // The address must be in the file before the system is made again. The screens are then
    // rebuilt on the new system, and the till pointer is fetched anew, because the one from SetUp
    // belongs to the screens before.
    writeBytes(f.t.file("Nasazeni.cfg"), "[Global]\r\nQuickChoicesURL=https://www.example.invalid/\r\n");
    f.t.make();
    f.make();
    f.startUp();
    till = f.screens->form2();
    EXPECT_FALSE(till->findChild<QAction*>(QStringLiteral("Rychlvolby1"))->isVisible());

    // The first round delivers a picture and the second fails; the window must open and close in
    // the same way in both.
    for (const bool served : {true, false}) {
        auto http = std::make_unique<GatedHttp>(served ? std::optional(jpegPicture()) : std::nullopt);
        // The reference is taken before ownership moves to the system. The object stays at its
        // address, and the next round's assignment destroys it only after this reference is out of
        // use.
        GatedHttp& gate = *http;
        f.t->http = std::move(http);
        TForm3* quick = f.screens->form3();
        // The menu entry is hidden, so the screen is opened through the till's own function.
        till->openScreen(quick);
        ASSERT_TRUE(quick->isVisible());
        EXPECT_FALSE(till->isVisible());
        EXPECT_EQ(quick->windowTitle(), QStringLiteral("Rychlé volby"));
        EXPECT_TRUE(quick->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(quick->isMaximized());
        // The interface goes on while the picture is on its way.
        QTRY_VERIFY(quick->downloading());
        QApplication::processEvents();
        // The gate is still closed, so no bytes can have arrived; the check proves that the
        // interface answers in the middle of the request.
        EXPECT_TRUE(quick->pictureBytes().isEmpty());
        gate.release();
        // The download ends on another thread and its result reaches the window through the event
        // loop, so the test polls and then lets pending events run.
        QTRY_VERIFY(!quick->downloading());
        QApplication::processEvents();
        if (served) {
            QTRY_VERIFY(!quick->findChild<QLabel*>(QStringLiteral("Obrazek"))->pixmap().isNull());
            EXPECT_EQ(quick->pictureBytes().toStdString(), jpegPicture());
        } else {
            EXPECT_TRUE(quick->pictureBytes().isEmpty()); // no picture: the window stays empty
            EXPECT_TRUE(quick->findChild<QLabel*>(QStringLiteral("Obrazek"))->pixmap().isNull());
            EXPECT_TRUE(f.t.dialogs.shown.empty());
        }
        // Exactly one request was made, and its address is the configured base with
        // "rychlevolby.jpg" added.
        EXPECT_EQ(gate.urls, std::vector<std::string>{"https://www.example.invalid/rychlevolby.jpg"});
        quick->close();
        EXPECT_TRUE(till->isVisible());
    }
}

TEST_F(TillScreen, ASaleWaitingForEetMoreThanADayIsToldOnTheTill) {
    TimeZone prague("Europe/Prague");
    auto* warning = w<QLabel>("EETVarovani");
    EXPECT_TRUE(warning->isHidden());
    // A sale of the day before, still without its POK; the clock stands at 2017-03-01 14:23:05.
    writeBytes(
        f.t.file("EETFronta/2b1e6b8a-8a62-4b41-9b59-2f3c6c0f3a11.dat"),
        "[Trzba]\r\neic_popl=CZ00000019\r\nid_jednotky=303\r\nid_pokl=\"Kasa01\"\r\nporad_cis=\"7\"\r\n"
        "dat_trzby=2017-02-28T14:23:06+01:00\r\ncelk_trzba=105.00\r\n[Fronta]\r\nVerze=4\r\n"
        "Sluzba=https://127.0.0.1:9/eet/services/EETServiceSOAP/v4\r\nPokusu=3\r\n");
    // Switching the account makes the till look at the queue again. The sale is 23 hours 59
    // minutes 59 seconds old, one second short of a day.
    QTest::mouseClick(w("Ucet2But"), Qt::LeftButton);
    EXPECT_TRUE(warning->isHidden()); // not a day yet
    // One more minute makes the sale older than a day. No button is pressed here: the warning has
    // to appear through the passing of time alone.
    f.t.clock.advance(60 * 1000);
    QTRY_VERIFY(warning->isVisible());
    EXPECT_EQ(warning->text().toStdString(), kEetOverdueTill);

    // With the queue gone, the next account switch finds nothing overdue and takes the warning
    // away.
    std::filesystem::remove_all(f.t.file("EETFronta"));
    QTest::mouseClick(w("Ucet1But"), Qt::LeftButton);
    EXPECT_TRUE(warning->isHidden());
}

TEST_F(TillScreen, MailsWaitingToBeSentAreToldOnTheTill) {
    auto* notice = w<QLabel>("NeodeslaneEmaily");
    EXPECT_TRUE(notice->isHidden());
    MailJob job;
    job.senderAddress = "podpora@valmorka.example";
    job.recipients = {"majitel@example.cz"};
    // The same mail is kept twice and must count as two, since each kept message waits on its own.
    for (int i = 0; i < 2; ++i)
        f.t->mailOutbox.keep(composeMail(job), "Report - Valmorka - UZÁVĚRKA");
    QTest::mouseClick(w("Ucet2But"), Qt::LeftButton);
    QTRY_VERIFY(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), "Neodeslané e-maily: 2 (odešlou se později)");
    // The notice follows the outbox directory: once that is removed, the next account switch finds
    // nothing waiting and hides it.
    std::filesystem::remove_all(f.t.file("Odchozi"));
    QTest::mouseClick(w("Ucet1But"), Qt::LeftButton);
    EXPECT_TRUE(notice->isHidden());
}

TEST_F(TillScreen, TheManualHasEveryChapterItsLinksAndItsTouchButtons) {
    QTest::keyClick(till, Qt::Key_F1);
    ManualWindow* manual = f.screens->manual();
    ASSERT_TRUE(manual->isVisible());
    QTextBrowser* text = manual->browser();
    // Every chapter the contents name is there, in Czech, and each opens by its button.
    QStringList buttons;
    // The buttons are taken from the manual itself, so a chapter added later is opened and checked
    // too. The list below then makes sure that none of the expected chapters is missing.
    for (TouchButton* b : manual->chapters()) {
        buttons << b->text();
        EXPECT_GE(b->height(), 44) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(text->toPlainText().isEmpty()) << b->text().toStdString();
        EXPECT_TRUE(text->source().toString().endsWith(QStringLiteral(".md"))) << b->text().toStdString();
    }
    for (const char* chapter :
         {"Ovládání prstem a čtečkou", "První spuštění", "Prodej", "Účty", "Zaplaceno a storno", "Sklad",
          "Import ceníku", "Uzávěrka a reporty", "EET", "Nastavení", "Záloha datového adresáře"})
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(chapter))) << chapter;
    // A link of the contents, tapped, leads to its chapter.
    manual->showChapter(QStringLiteral("index.md"));
    QApplication::processEvents();
    // Stays empty if the contents hold no such link, and the ASSERT below stops the test before
    // the position is used.
    std::optional<int> link;
    // A link is a text fragment with an anchor in its character format, so the search goes through
    // the fragments of every block until a block with a match is found.
    for (QTextBlock b = text->document()->begin(); b.isValid() && !link; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == QStringLiteral("prodej.md"))
                link = it.fragment().position();
        }
    }
    ASSERT_TRUE(link);
    QTextCursor at(text->document());
    // One character further on, the cursor stands within the link's text and not on its left edge,
    // so the click surely hits the link.
    at.setPosition(*link + 1);
    // cursorRect gives viewport coordinates, and therefore the click goes to the viewport and not
    // to the browser widget.
    const QPoint where = text->cursorRect(at).center();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, where);
    EXPECT_EQ(text->source(), QUrl(QStringLiteral("qrc:/manual/prodej.md")));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Prodej kódem")));
    manual->close();
    EXPECT_TRUE(till->isVisible());
}
