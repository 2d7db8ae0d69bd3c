// The payment screen that ZAPLACENO opens where the till asks for the amount received.

#include "screens/till_fixture.h"
#include "store/list_file.h"
#include "ui/input_guard.h"
#include "ui/payment_dialog.h"
#include "ui/qt_dialogs.h"
#include "ui/touch_button.h"

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Runs `use` on the payment screen that `open` shows, once it is shown; `use` ends it.
std::optional<PaymentChoice> whilePaymentScreen(const std::function<void(PaymentDialog&)>& use,
                                                const PaymentRequest& request) {
    // paymentBox blocks in its own event loop, so the timer has to be running before the call; it
    // ticks inside that loop and finds the dialog as the active modal widget.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, use] {
        auto* dialog = qobject_cast<PaymentDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopping comes before `use`, because `use` may turn the event loop itself, as
        // QTRY_COMPARE does, and a live timer would then run it a second time on the same dialog.
        poll->stop();
        poll->deleteLater();
        QApplication::processEvents();
        use(*dialog);
        // A `use` that returns without closing the dialog, for example after a failed assertion,
        // would leave paymentBox waiting; the reject lets it return.
        if (dialog->isVisible()) dialog->reject();
    });
    poll->start();
    QtDialogs dialogs;
    return dialogs.paymentBox(request);
}

// Clicks a key found by its caption. A missing key fails the test, but ASSERT_NE returns only from
// this helper, so the caller carries on.
void tap(PaymentDialog& d, const char* caption) {
    TouchButton* key = d.key(QString::fromUtf8(caption));
    ASSERT_NE(key, nullptr) << caption;
    QTest::mouseClick(key, Qt::LeftButton);
}

QString change(PaymentDialog& d) {
    return d.findChild<QLabel*>(QStringLiteral("Vratit"))->text();
}

} // namespace

TEST_F(TillScreen, ZaplacenoAsksHowTheCustomerPaysAndZrusitLeavesTheAccount) {
    f.t->settings.values.ZadavatPrijatouCastku = true;
    QTest::mouseClick(w("Zbozi1"), Qt::LeftButton);
    const std::string open = readBytes(f.t.file("Ucet1.dat"));
    // The queued empty choice is a cancelled payment: the account file must stay byte for byte as
    // it was and no journal may appear.
    f.t.dialogs.payments.push_back(std::nullopt);
    QTest::mouseClick(w("ZaplacenoBut"), Qt::LeftButton);
    ASSERT_EQ(f.t.dialogs.paymentsAsked.size(), 1u);
    EXPECT_EQ(formatMoney(f.t.dialogs.paymentsAsked[0].toPay), "3,50");
    EXPECT_EQ(f.t.dialogs.paymentsAsked[0].currency, "Kč");
    EXPECT_EQ(readBytes(f.t.file("Ucet1.dat")), open);
    EXPECT_FALSE(std::filesystem::exists(f.t.file("Reports/NextReport.dat")));

    // Now 10 is received for 3,50, so the receipt must give back 10 − 3,50 = 6,5, written without
    // the trailing zero that formatMoney keeps.
    f.t.dialogs.payments.push_back(PaymentChoice{PaymentMethod::Cash, parseAmount("10")});
    QTest::mouseClick(w("ZaplacenoBut"), Qt::LeftButton);
    const auto journal = readListFile(f.t.file("Reports/NextReport.dat"));
    ASSERT_TRUE(journal && journal->size() == 1u);
    // The journal entry is the path of the receipt; replace_extension changes it in place to the
    // text file beside it.
    std::filesystem::path receipt((*journal)[0]);
    const auto text = readListFile(receipt.replace_extension(".txt")).value();
    EXPECT_NE(
        std::find_if(text.begin(), text.end(),
                     [](const std::string& l) { return l.starts_with("Vráceno:") && l.ends_with(" 6,5Kč"); }),
        text.end());
    EXPECT_TRUE(till->isActiveWindow());
}

TEST_F(TillScreen, ThePaymentScreenByTouchShowsTheChangeTakesNoScanAndFitsTheScreen) {
    InputGuard* guard = InputGuard::instance();
    ASSERT_NE(guard, nullptr);
    int beeps = 0;
    guard->beep = [&beeps] { ++beeps; };
    const PaymentRequest request{parseAmount("47,6").value(), "Kč", parseAmount("47,6").value()};

    const auto paid = whilePaymentScreen(
        [&](PaymentDialog& d) {
            const QRect room = d.screen()->availableGeometry();
            EXPECT_TRUE(room.contains(d.frameGeometry())) << room.width() << "×" << room.height();
            for (TouchButton* b : d.findChildren<TouchButton*>())
                EXPECT_GE(b->height(), 44) << b->text().toStdString();
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("KUhrade"))->text(), QStringLiteral("47,60 Kč"));

            // The note key enters its whole value as the amount received: 100 − 47,60 leaves 52,40
            // to return.
            tap(d, "100 Kč");
            EXPECT_EQ(change(d), QStringLiteral("Vrátit: 52,40 Kč"));
            auto* cash = d.findChild<TouchButton*>(QStringLiteral("HotoveBut"));
            EXPECT_TRUE(cash->isEnabled());
            // The first key after a note starts a new amount; too little cannot be confirmed.
            tap(d, "4");
            tap(d, "7");
            EXPECT_EQ(d.field()->text(), QStringLiteral("47"));
            // 47 is 0,60 short of 47,60, which disables the cash key; Enter must not confirm it
            // either.
            EXPECT_EQ(change(d), QStringLiteral("Chybí 0,60 Kč"));
            EXPECT_FALSE(cash->isEnabled());
            QTest::keyClick(d.windowHandle(), Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());

            // A scan is not sold while the payment is open: a beep, and the screen says so.
            for (const char c : std::string("111"))
                QTest::keyClick(d.windowHandle(), c);
            QTest::keyClick(d.windowHandle(), Qt::Key_Return);
            // The beep may come only after the key events have returned, so it is waited for. The
            // field still reading 47 shows that no digit of the code was added to the amount.
            QTRY_COMPARE(beeps, 1);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.field()->text(), QStringLiteral("47"));
            auto* note = d.findChild<QLabel*>(QStringLiteral("CteckaPoznamka"));
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().contains(QStringLiteral("111")));

            // The comma carries on from the 47 still in the field and makes 47,60, the exact
            // amount, with nothing to return.
            tap(d, ",");
            tap(d, "6");
            tap(d, "0");
            EXPECT_EQ(change(d), QStringLiteral("Vrátit: 0,00 Kč"));
            tap(d, "100 Kč");
            tap(d, "Hotově");
        },
        request);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->method, PaymentMethod::Cash);
    EXPECT_EQ(paid->received, parseAmount("100"));
    // The scan refused during the payment is not sold after it either.
    EXPECT_FALSE(account().hasSection("Data1"));

    // A note below the total is offered disabled; the card pays without an amount.
    const auto card = whilePaymentScreen(
        [&](PaymentDialog& d) {
            // For 148 the 100 note is too small and the 200 note is enough.
            EXPECT_FALSE(d.key(QStringLiteral("100 Kč"))->isEnabled());
            EXPECT_TRUE(d.key(QStringLiteral("200 Kč"))->isEnabled());
            tap(d, "Kartou");
        },
        PaymentRequest{parseAmount("148").value(), "Kč", parseAmount("148").value()});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->method, PaymentMethod::Card);
    EXPECT_FALSE(whilePaymentScreen([&](PaymentDialog& d) { tap(d, "Zrušit"); }, request));
}
