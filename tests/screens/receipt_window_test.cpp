/*
 * Follows a receipt from the checkout into its window and on to the printer. VygenerujButClick
 * composes the text and shows the window, TiskButClick prints it and hides the window again, and
 * the receiptWindow port has to agree with the real widget throughout. The second test sends the
 * printer test page.
 */
#include "receipt/receipt_composer.h"
#include "receipt/receipt_printing.h"
#include "receipt/tform9.h"
#include "screens/screen_fixture.h"

#include <QFontMetrics>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

TEST(ReceiptWindow, ShowsTheComposedReceiptInAFixedPitchFont) {
    ScreenFixture f;
    Screens& s = f.make();
    TForm9* window = s.form9();
    EXPECT_FALSE(window->isVisible());
    Config& c = f.t->settings.values;
    c.PouzivatEET = false;
    f.t->till.vybranyucet = "1";
    // The zero total comes back below as the 0Kč line of the receipt.
    f.t->till.total = AccountTotal{Amount(), "Kč", false};

    f.t->checkout.VygenerujButClick();

    EXPECT_TRUE(window->isVisible());
    auto* ucet = f.find<QPlainTextEdit>(window, "Ucet");
    ASSERT_NE(ucet, nullptr);
    EXPECT_TRUE(ucet->isReadOnly());
    const QFontMetrics metrics(ucet->font()); // every character as wide as the next
    // In a proportional font i and W differ widely; Č against the hyphen checks that accented
    // letters keep the same width, without which the columns would shift.
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("Č")), metrics.horizontalAdvance(QLatin1Char('-')));
    const QStringList lines = ucet->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(f.t->receiptWindow.Ucet().size()));
    EXPECT_EQ(lines.first(), QStringLiteral("Firma, s.r.o."));
    EXPECT_TRUE(lines.contains(QStringLiteral("CELKEM K ÚHRADĚ:                          0Kč")));

    f.t->receiptPrinting.TiskButClick(PrintedReceipt::Paid);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.t.printer.jobs.size(), 1u);

    // Closing the window by hand is what the program sees too.
    f.t->receiptWindow.show();
    // Closed through the widget, not the port, so the port must read the window's real state.
    window->close();
    EXPECT_FALSE(f.t->receiptWindow.visible());
}

TEST(ReceiptWindow, SettingsTestButtonPrintsTheTestPage) {
    ScreenFixture f;
    Screens& s = f.make();
    s.printTestPage();
    ASSERT_EQ(f.t.printer.jobs.size(), 1u);
    EXPECT_EQ(f.t.printer.jobs[0][1], "Test počtu znaků na řádek Vaší tiskárny.");
}
