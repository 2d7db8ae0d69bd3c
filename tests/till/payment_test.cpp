/*
 * Follows the money of a closing from the amount handed over to the receipt, the archived account,
 * the cash drawer and the period report. The first tests use Counter, a fresh shop with one piece
 * on account 1, and compare the receipt lines with the Platba section of the archive. The payment
 * screen's model is tested by itself, without a till. The longest test drives the command-line
 * program over one data directory and recomputes the report's cash and card figures from the
 * accounts that the journal names.
 */
#include "store/list_file.h"
#include "store/record_file.h"
#include "store/text.h"
#include "support/cli_runner.h"
#include "support/test_support.h"
#include "till/checkout.h"
#include "till/payment_entry.h"
#include "till/till.h"

#include <gtest/gtest.h>

#include <map>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// A line of the 45-column receipt with its amount at the right edge.
std::string edge(const std::string& left, const std::string& right) {
    // Counts code points rather than bytes, because Czech letters take two bytes in UTF-8.
    // "Přijato hotově: " has 16 and "100Kč" has 5, which leaves 24 spaces. Both texts together
    // have to fit into 45 columns.
    return left + std::string(45 - codePointCount(left) - codePointCount(right), ' ') + right;
}

// Returns the lines between the total and the next dashed rule, without either of them; a receipt
// with no total gives an empty list.
std::vector<std::string> linesAfterTotal(const std::vector<std::string>& receipt) {
    auto at = std::find_if(receipt.begin(), receipt.end(),
                           [](const std::string& l) { return l.starts_with("CELKEM K ÚHRADĚ:"); });
    std::vector<std::string> after;
    // Has to come before the loop, which begins by stepping past the total and would otherwise
    // step past the end.
    if (at == receipt.end()) return after;
    for (++at; at != receipt.end() && !at->starts_with("-----"); ++at)
        after.push_back(*at);
    return after;
}

// A shop without EET that asks for the amount received; account 1 holds one piece at `price`.
struct Counter {
    TestSystem t;
    // The price is text with a decimal comma, written to the card as it stands. The switches go
    // into Valmorka.cfg, so that file has to be written before the settings are loaded and before
    // the line is added.
    explicit Counter(const std::string& price, bool rounding = false, bool asks = true) {
        t.clock.time = {2026, 12, 20, 14, 23, 5, 0}; // after the EET cut-off
        writeBytes(t.file("SkladoveKarty/p.dat"),
                   "[Global]\r\nJmeno=Sýr\r\nCena=" + price + "\r\nSkladem=10\r\n");
        writeBytes(t.file("Valmorka.cfg"),
                   std::string("[Global]\r\nePor=7\r\nTiskUctenky=1\r\nZaokrouhlovat=") +
                       (rounding ? "1" : "0") + "\r\nZadavatPrijatouCastku=" + (asks ? "1" : "0") + "\r\n");
        t->settings.load(t.printer);
        t->till.selectAccount(1);
        t->till.Odskladnit2("p", Amount::fromWhole(1));
    }
    // The name comes from the clock set in the constructor, so it fits the first closing of a
    // Counter.
    fs::path archived() const { return t.file("Archiv/2026/12/20/142305.dat"); }
    std::string paymentKey(const char* key) const {
        // The fallback "(none)" equals no expected value, so a missing key fails the comparison
        // and cannot pass for an empty or zero one.
        return RecordFile(archived()).readText("Platba", key, "(none)");
    }
};

} // namespace

TEST(Payment, ReceivedAndChangeOverRoundingHalvesStornoAndCard) {
    const PaymentChoice card{PaymentMethod::Card, std::nullopt};
    // parseAmount returns an optional that goes straight into the choice. An amount it could not
    // read would become a payment without an amount, which counts as exact.
    const auto cash = [](const char* amount) {
        return PaymentChoice{PaymentMethod::Cash, parseAmount(amount)};
    };
    struct Case {
        const char* name;
        const char* price;
        bool rounding;
        bool storno;
        // Empty means that the cashier chose nothing: the sale is paid in cash exactly, and a
        // storno pays back in cash.
        std::optional<PaymentChoice> choice;
        std::vector<std::string> lines; // under the total
        const char* method;
        // Received and change are stored as positive amounts or zero, for a storno too. It
        // receives 0 and gives the whole sum back as change, so received minus change is what the
        // till gained: 100 − 52 = 48 for a sale, 0 − 48 = −48 for a storno.
        const char* received;
        const char* change;
        bool drawer;
    };
    // Rounding goes to whole crowns with halves to the even neighbour, so 47,5 becomes 48 and 46,5
    // becomes 46. Change is counted from the rounded total: 50 − 48 = 2. Card payments are rounded
    // as well, and without rounding the decimals are kept, as in 50 − 47,605 = 2,395.
    const Case cases[] = {
        {"cash",
         "47,6",
         false,
         false,
         cash("100"),
         {edge("Přijato hotově: ", "100Kč"), edge("Vráceno: ", "52,4Kč")},
         "Hotove",
         "100",
         "52,4",
         true},
        {"cash, rounded",
         "47,6",
         true,
         false,
         cash("100"),
         {"Po zaokrouhlení: 48Kč", edge("Přijato hotově: ", "100Kč"), edge("Vráceno: ", "52Kč")},
         "Hotove",
         "100",
         "52",
         true},
        {"half up to even",
         "47,5",
         true,
         false,
         cash("50"),
         {"Po zaokrouhlení: 48Kč", edge("Přijato hotově: ", "50Kč"), edge("Vráceno: ", "2Kč")},
         "Hotove",
         "50",
         "2",
         true},
        {"half down to even",
         "46,5",
         true,
         false,
         cash("50"),
         {"Po zaokrouhlení: 46Kč", edge("Přijato hotově: ", "50Kč"), edge("Vráceno: ", "4Kč")},
         "Hotove",
         "50",
         "4",
         true},
        {"four decimals",
         "47,605",
         false,
         false,
         cash("50"),
         {edge("Přijato hotově: ", "50Kč"), edge("Vráceno: ", "2,395Kč")},
         "Hotove",
         "50",
         "2,395",
         true},
        {"cash without an amount is exact",
         "47,6",
         false,
         false,
         std::nullopt,
         {edge("Přijato hotově: ", "47,6Kč"), edge("Vráceno: ", "0Kč")},
         "Hotove",
         "47,6",
         "0",
         true},
        {"card",
         "47,6",
         true,
         false,
         card,
         {"Po zaokrouhlení: 48Kč", "Placeno kartou"},
         "Kartou",
         "48",
         "0",
         false},
        {"storno pays back in cash",
         "47,6",
         true,
         true,
         std::nullopt,
         {"*** !!! STORNO ÚČET !!! ***", "Po zaokrouhlení: -48Kč", edge("Vráceno hotově: ", "48Kč")},
         "Hotove",
         "0",
         "48",
         true},
        {"storno to the card",
         "47,6",
         false,
         true,
         card,
         {"*** !!! STORNO ÚČET !!! ***", edge("Vráceno na kartu: ", "47,6Kč")},
         "Kartou",
         "0",
         "47,6",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shop for each case, so the archive name is free and the printer has no earlier
        // jobs.
        Counter k(c.price, c.rounding);
        // A storno takes only the method, never an amount, since the whole total goes back.
        if (c.storno)
            k.t->checkout.StornoButClick(c.choice ? std::optional(c.choice->method) : std::nullopt);
        else
            k.t->checkout.ZaplacenoButClick(c.choice);
        const auto receipt = readListFile(fs::path(k.archived()).replace_extension(".txt")).value();
        std::vector<std::string> under = linesAfterTotal(receipt);
        if (c.storno) {
            // The storno line stands above the total; the payment lines follow it like a sale's.
            const auto mark = std::find(receipt.begin(), receipt.end(), "*** !!! STORNO ÚČET !!! ***");
            ASSERT_NE(mark, receipt.end());
            // Put in front because linesAfterTotal starts below the total and so does not see this
            // line.
            under.insert(under.begin(), *mark);
        }
        EXPECT_EQ(under, c.lines);
        EXPECT_EQ(k.paymentKey("Zpusob"), c.method);
        EXPECT_EQ(k.paymentKey("Prijato"), c.received);
        EXPECT_EQ(k.paymentKey("Vraceno"), c.change);
        // The printer notes for each job whether it was asked to open the drawer: yes whenever
        // cash changes hands, a cash storno included, and no for a card.
        ASSERT_EQ(k.t.printer.drawerAsked.size(), 1u);
        EXPECT_EQ(k.t.printer.drawerAsked[0], c.drawer);
        // The receipt printed is the one archived, and the account is closed.
        EXPECT_EQ(k.t.printer.jobs[0], receipt);
        EXPECT_EQ(readBytes(k.t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
    }
}

TEST(Payment, APaymentThatCannotBeTakenChangesNothing) {
    struct Case {
        const char* name;
        bool rounding;
        bool asks;
        PaymentChoice choice;
        std::string message;
    };
    // The same 47,6 would cover the exact total but not the rounded 48, so the check runs against
    // the rounded one. With the setting off any explicit choice is refused, even a card without an
    // amount.
    for (const Case& c : {
             Case{"short",
                  false,
                  true,
                  {PaymentMethod::Cash, parseAmount("47,59")},
                  "Přijatá částka 47,59 nestačí na úhradu 47,60. Účet zůstává otevřený."},
             Case{"short of the rounded total",
                  true,
                  true,
                  {PaymentMethod::Cash, parseAmount("47,6")},
                  "Přijatá částka 47,60 nestačí na úhradu 48,00. Účet zůstává otevřený."},
             Case{"the setting off",
                  false,
                  false,
                  {PaymentMethod::Card, std::nullopt},
                  "Zadávání přijaté částky je vypnuté (ZadavatPrijatouCastku); účet se platí bez něj. Účet "
                  "zůstává otevřený."},
         }) {
        SCOPED_TRACE(c.name);
        Counter k("47,6", c.rounding, c.asks);
        // Both files are read before the attempt and compared byte for byte after it. Equal
        // settings also mean that no receipt number was used up.
        const std::string account = readBytes(k.t.file("Ucet1.dat"));
        const std::string settings = readBytes(k.t.file("Valmorka.cfg"));
        EXPECT_THROW(k.t->checkout.ZaplacenoButClick(c.choice), PaymentRefused);
        // The comparison with a one-element list also demands that the refusal is shown only once.
        ASSERT_EQ(k.t.dialogs.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(readBytes(k.t.file("Ucet1.dat")), account);
        EXPECT_EQ(readBytes(k.t.file("Valmorka.cfg")), settings);
        EXPECT_TRUE(k.t.printer.jobs.empty());
        EXPECT_FALSE(fs::exists(k.t.file("LastReceipt.txt")));
        // Even the year's folder is missing, so the refusal comes before anything is archived.
        EXPECT_FALSE(fs::exists(k.t.file("Archiv/2026")));
    }
}

TEST(Payment, TheScreenOffersWhatSettlesTheTotalAndShowsTheChange) {
    // The request carries the sum to pay, the currency and the sum before rounding. Equal sums
    // give no rounding note; with 48 and −47,6 the note appears and drops the minus sign.
    PaymentEntry e(PaymentRequest{parseAmount("247,6").value(), "Kč", parseAmount("247,6").value()});
    EXPECT_EQ(e.text, "247,60"); // "Hotově" at once pays exactly
    EXPECT_EQ(e.roundingText(), "");
    EXPECT_EQ(PaymentEntry(PaymentRequest{Amount::fromWhole(48), "Kč", parseAmount("-47,6").value()})
                  .roundingText(),
              "zaokrouhleno z 47,60 Kč");
    std::vector<std::pair<std::string, bool>> quick;
    for (const auto& q : e.quickAmounts())
        quick.emplace_back(q.caption, q.enabled);
    // The exact sum comes first, then fixed notes. Those below the total stay in the list but are
    // disabled: 100 and 200 do not cover 247,60, while 500 does.
    EXPECT_EQ(quick, (std::vector<std::pair<std::string, bool>>{{"Přesně 247,60 Kč", true},
                                                                {"100 Kč", false},
                                                                {"200 Kč", false},
                                                                {"500 Kč", true},
                                                                {"1000 Kč", true},
                                                                {"2000 Kč", true},
                                                                {"5000 Kč", true}}));
    struct Case {
        const char* typed;
        const char* shown;
        bool cash;
    };
    // Cash can be paid only when the text is an amount of at least the total: 247,59 lacks 0,01. A
    // dot works as the decimal sign in 300.5, but 1.000,5 with both signs is no amount. An empty
    // text gets a prompt of its own.
    for (const Case& c :
         {Case{"247,60", "Vrátit: 0,00 Kč", true}, Case{"500", "Vrátit: 252,40 Kč", true},
          Case{"300.5", "Vrátit: 52,90 Kč", true}, Case{"247,59", "Chybí 0,01 Kč", false},
          Case{"", "Zadejte přijatou částku.", false}, Case{"1.000,5", "„1.000,5“ není částka.", false}}) {
        // Assigning the text is enough; the change and the permission to pay are worked out from
        // it on each call.
        e.text = c.typed;
        EXPECT_EQ(e.changeText(), c.shown) << c.typed;
        EXPECT_EQ(e.canPayCash(), c.cash) << c.typed;
    }
}

// The closing's new figures, recomputed here from the archived accounts the journal names.
TEST(Payment, TheClosingCountsCashCardAndTheDrawerFromTheArchive) {
    TempDir dir;
    TempDir home;
    // Points the program's user configuration at a temporary directory, so the test neither reads
    // nor changes the settings of whoever runs it. It has to be set before the first command.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    // Every command works on the same directory, so an account filled by one is paid by the next.
    const auto cli = [&dir](std::vector<std::string> args) { return runCli(dir, std::move(args)); };
    // The drawer starts with 2000, which the report has to add to the cash taken.
    writeBytes(dir / "Valmorka.cfg",
               "[Global]\r\nPouzivatEET=0\r\nZaokrouhlovat=1\r\nZadavatPrijatouCastku=1\r\n"
               "PocatecniHotovost=2000\r\n");
    writeBytes(dir / "SkladoveKarty/1.dat", "[Global]\r\nJmeno=Sýr\r\nCena=47,6\r\nSkladem=100\r\n");
    // With rounding on, 129,5 is paid as 130, the even neighbour, and the 47,6 of the other card
    // as 48.
    writeBytes(dir / "SkladoveKarty/2.dat", "[Global]\r\nJmeno=Víno\r\nCena=129,5\r\nSkladem=100\r\n");
    // Closed before the till asked how it was paid: cash, exactly (10,5 rounds to 10).
    writeBytes(dir / "Archiv/2026/12/19/090000.dat",
               "[Data]\r\nPolozek=1\r\n[Data1]\r\nKusu=3\r\nEAN=x\r\nJmeno=Rohlík\r\nCena=3,5\r\nDPH=1\r\n");
    // The old account is entered by hand, as the report takes its accounts from the journal.
    writeBytes(dir / "Reports/NextReport.dat", (dir / "Archiv/2026/12/19/090000.dat").string() + "\r\n");

    // Adds one piece and closes the account with the given arguments. A failed ASSERT here leaves
    // only the lambda, and the test goes on with the next sale.
    const auto sell = [&](const char* code, std::vector<std::string> pay) {
        ASSERT_EQ(cli({"till", "add", code}).status, 0);
        pay.insert(pay.begin(), "till");
        const CliResult r = cli(pay);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    // In order the five closings bring cash +48, card +130, cash +130, cash −48 and card −130.
    sell("1", {"pay", "--cash", "100"});
    sell("2", {"pay", "--card"});
    sell("2", {"pay"});
    sell("1", {"storno"});
    sell("2", {"storno", "--card"});
    // Cash that does not cover the total: refused, the account stays as it was.
    ASSERT_EQ(cli({"till", "add", "1"}).status, 0);
    // Read with the new line on it, so the refused payment has to leave exactly this open account.
    const std::string open = readBytes(dir / "Ucet1.dat");
    const CliResult refused = cli({"till", "pay", "--cash", "47,99"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Přijatá částka 47,99 nestačí na úhradu 48,00."), std::string::npos);
    EXPECT_EQ(readBytes(dir / "Ucet1.dat"), open);

    Amount cash;
    Amount card;
    const auto journal = readListFile(dir / "Reports/NextReport.dat").value();
    // The old account and the five closings; the refused payment adds no entry.
    ASSERT_EQ(journal.size(), 6u);
    for (const std::string& entry : journal) {
        const RecordFile account{fs::path(entry)};
        // An account without a Platba section counts as cash paid exactly: 3 × 3,5 = 10,5, rounded
        // to 10.
        if (!account.sectionExists("Platba")) {
            cash += Amount::fromWhole(10);
            continue;
        }
        // Received minus change is negative for a storno, so payments and refunds add up without a
        // separate case.
        const Amount paid = parseAmount(account.readText("Platba", "Prijato", "")).value() -
                            parseAmount(account.readText("Platba", "Vraceno", "")).value();
        (account.readText("Platba", "Zpusob", "") == "Kartou" ? card : cash) += paid;
    }
    EXPECT_EQ(formatAmount(cash), "140"); // 10 + 48 + 130 − 48
    EXPECT_EQ(formatAmount(card), "0");   // 130 − 130
    // Cash in the drawer is the starting 2000 plus the cash taken, here 2140; card payments never
    // enter it.
    const std::vector<std::string> figures{
        "Hotově: " + formatAmount(cash) + "Kč", "Kartou: " + formatAmount(card) + "Kč",
        "Hotovost v pokladně: " + formatAmount(cash + Amount::fromWhole(2000)) + "Kč"};

    // The turnover is the sum before rounding, 10,5 + 47,6 + 129,5 + 129,5 = 317,1, while the cash
    // and card figures count what was really paid. Cancelled accounts add to the receipt count
    // only.
    const CliResult generated = cli({"report", "generate"});
    ASSERT_EQ(generated.status, 0) << generated.err;
    std::string tail;
    for (const auto& f : figures)
        tail += f + "\n";
    // The new figures stand at the very end, after the last VAT line, so everything before them
    // keeps its place.
    EXPECT_TRUE(generated.out.ends_with("DPH 0%: 0Kč\n" + tail)) << generated.out;
    // The existing figures stay what they were: the stornos archive no items.
    EXPECT_TRUE(generated.out.starts_with("Celková tržba: 317,1Kč\nÚčtenek: 6\n")) << generated.out;

    // Sends the print to a file and skips the mail, so the closing runs without a printer or a
    // network.
    const CliResult closed =
        cli({"close-period", "--yes", "--no-mail", "--print-to", (dir / "tisk.txt").string()});
    ASSERT_EQ(closed.status, 0) << closed.err;
    std::vector<std::string> copy;
    // The closing chooses the place of the printed copy below Reports, so it is found by the end
    // of its name.
    for (const auto& f : fs::recursive_directory_iterator(dir / "Reports")) {
        if (f.path().string().ends_with("-MalyReportTisk.txt")) copy = readListFile(f.path()).value();
    }
    // Guards the steps back from the end below, which would be invalid on an empty or very short
    // copy.
    ASSERT_GE(copy.size(), 17u);
    // After the five VAT lines, before the closing rule.
    EXPECT_EQ(std::vector<std::string>(copy.end() - 5, copy.end() - 2), figures);
    EXPECT_NE(closed.out.find(figures[2]), std::string::npos);
}

TEST(Payment, TheStornoQuestionSaysHowMuchGoesBackInCash) {
    // With the amount setting and rounding on, the question names both sums: 47,60 as the
    // account's total and 48,00 as the cash to hand back.
    Counter k("47,6", true);
    k.t.dialogs.answers.push_back(ButtonNo);
    EXPECT_FALSE(k.t->checkout.confirmStorno());
    EXPECT_EQ(k.t.dialogs.texts().back(),
              "Stornovat účet 1: 1 položka, 47,60 Kč? Částka 48,00 Kč se vrátí hotově.");
}
