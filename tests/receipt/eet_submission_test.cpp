/*
 * Runs checkouts with EET switched on against a scripted client and checks the amounts handed
 * over, the block on the receipt, the numbering and the files left behind. The fixture moves the
 * fake into the system under test and keeps a plain pointer to it, through which a test scripts
 * the answer beforehand and reads the recorded calls afterwards. Settings, account lines and the
 * number in Valmorka.cfg have to be in place before the checkout is clicked.
 */
#include "receipt/eet_submission.h"

#include "eet/eet_errors.h"
#include "receipt/receipt_composer.h"
#include "receipt_fixture.h"
#include "store/errors.h"
#include "store/list_file.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Records what the glue hands over and answers as scripted.
class FakeEetClient : public EetClient {
public:
    std::string endpoint;
    EetTaxpayer taxpayer;
    std::vector<EetSale> sales;
    int inits = 0;
    bool initOk = true;
    // Far beyond the test clock, which stands at 1 March 2017, so a test that leaves this alone
    // gets no expiry warning.
    std::optional<LocalDateTime> validTo = LocalDateTime{2030, 1, 1, 0, 0, 0, 0};
    // send() copies this into the result even when it reports failure, so a test of a silent
    // service has to clear the FIK here as well as set sendOk to false.
    EetResult answer{0, "", "", "fik-0001", false, "BKP-1", "PKP-1"};
    bool sendOk = true;
    std::vector<std::pair<bool, bool>> sendFlags;

    std::string servicePath() const override { return "/eet/services/EETServiceSOAP/v3"; }
    void setUrl(const std::string& url) override { endpoint = url; }
    std::string url() const override { return endpoint; }
    void setCertificateFiles(const std::string&, const std::string&) override {}
    void resetTaxpayer() override { taxpayer = {}; }
    void setTaxpayer(const EetTaxpayer& t) override { taxpayer = t; }
    bool initTaxpayer() override {
        ++inits;
        if (!initOk) m_result.ChybaPopis = "Nedefinovaná hodnota DIC_Popl.";
        return initOk;
    }
    std::optional<LocalDateTime> certValidFrom() const override {
        return LocalDateTime{2016, 1, 1, 0, 0, 0, 0};
    }
    std::optional<LocalDateTime> certValidTo() const override { return validTo; }
    void setSale(const EetSale& s) override { sales.push_back(s); }
    bool send(bool verification, bool offline) override {
        sendFlags.emplace_back(verification, offline);
        m_result = answer;
        return sendOk;
    }
    const EetResult& result() const override { return m_result; }
    // Stays empty in these tests, so a sale that gets no FIK has no request to keep and ends as
    // EetRegistration::None.
    std::optional<TrzbaType> request; // what lastRequest() gives
    std::optional<TrzbaType> lastRequest() const override { return request; }
    bool againFails = false; // sending a waiting sale again raises
    bool sendAgain(const TrzbaType&) override {
        if (againFails) throw EEETXMLException("Chybný obsah uložené tržby.");
        return false;
    }

private:
    EetResult m_result;
};

struct EetFixture {
    TestSystem t;
    // Not owned: t->eet.client owns the object once the constructor is done, so the pointer is
    // good while t lives and that client is not replaced.
    FakeEetClient* client;

    EetFixture() {
        auto fake = std::make_unique<FakeEetClient>();
        client = fake.get();
        t->eet.client = std::move(fake);
        sellWithoutEet(t, "105");
        Config& c = t->settings.values;
        c.PouzivatEET = true;
        c.EETDic = "CZ1212121218";
        c.EETIDPokladny = "Kasa01";
        c.EETIDProvozovny = 273;
        // The last field of an account line picks a rate by position, counting from 1: bread with
        // "2" is taxed at 15 %.
        c.DPHSazba = {"21", "15", "10", "0", "0"};
        // Set by hand to the sum of the account lines below, 60.5 + 2 × 17 + 5.5 + 5 = 105; change
        // the two together.
        t->vat.Celk_trzba = 105;
        // One item per rate, so each of the three slots is filled by a single line. The fourth, at
        // 0 %, has no slot and shows in the total alone: bases and taxes add up to 100 of the 105.
        writeAccount(t, 1,
                     {{"1", "Víno", "60,5", "1"},
                      {"2", "Chléb", "17", "2"},
                      {"1", "Kniha", "5,5", "3"},
                      {"1", "Záloha", "5", "4"}});
    }
    const std::vector<std::string>& lines() { return t->receiptWindow.Ucet(); }
    bool has(const std::string& line) {
        return std::find(lines().begin(), lines().end(), line) != lines().end();
    }
};

// Base and tax of each of the three slots a sale carries.
std::array<std::pair<double, double>, 3> slots(const EetSale& s) {
    return {{{s.Zakl_dan1, s.Dan1}, {s.Zakl_dan2, s.Dan2}, {s.Zakl_dan3, s.Dan3}}};
}

} // namespace

// The expected taxes are taken out of the gross price: for wine 60.5 × 21 / 121 = 10.5, which
// leaves a base of 50.
TEST(EetSubmission, SaleCarriesTheTotalAndTheFirstThreeSlots) {
    EetFixture f;
    f.t->checkout.VygenerujButClick();

    ASSERT_EQ(f.client->sales.size(), 1u);
    const EetSale& sale = f.client->sales[0];
    EXPECT_EQ(sale.Porad_cislo, "1");
    EXPECT_EQ(sale.Datum_trzby, f.t.clock.time);
    EXPECT_DOUBLE_EQ(sale.Celk_trzba, 105);
    // Base = gross − tax after the rounding of the recapitulation.
    EXPECT_DOUBLE_EQ(sale.Dan1, 10.5);
    EXPECT_DOUBLE_EQ(sale.Zakl_dan1, 50);
    // 34 × 15 / 115 is about 4.4348, rounded to 4.43 before the base is worked out, so the base is
    // 29.57.
    EXPECT_DOUBLE_EQ(sale.Dan2, 4.43);
    EXPECT_DOUBLE_EQ(sale.Zakl_dan2, 34 - 4.43);
    EXPECT_DOUBLE_EQ(sale.Dan3, 0.5);
    EXPECT_DOUBLE_EQ(sale.Zakl_dan3, 5);
    EXPECT_EQ(f.client->taxpayer.DIC_Popl, "CZ1212121218");
    EXPECT_EQ(f.client->taxpayer.Id_Provoz, 273);
    EXPECT_EQ(f.client->taxpayer.Id_Pokladny, "Kasa01");
    EXPECT_EQ(f.client->inits, 2); // the composer's set-up and the send's own
    EXPECT_EQ(f.t.wait.events, (std::vector<std::string>{"show Čekáme na EET...", "repaint", "close"}));
}

// Both parts of a slot change sign with the total. The comparisons are strict, which works because
// the fixture gives all three slots a tax other than zero.
TEST(EetSubmission, StornoSendsNegativeAmounts) {
    EetFixture f;
    f.t->till.storno = true;
    f.t->checkout.VygenerujButClick();
    const EetSale& sale = f.client->sales.at(0);
    EXPECT_DOUBLE_EQ(sale.Celk_trzba, -105);
    for (const auto& [base, tax] : slots(sale)) {
        EXPECT_LT(tax, 0);
        EXPECT_LT(base, 0);
    }
}

TEST(EetSubmission, NonPayerSendsTheTotalWithZeroBasesAndTaxes) {
    EetFixture f;
    f.t->settings.values.BezDPH = true;
    f.t->checkout.VygenerujButClick();
    const EetSale& sale = f.client->sales.at(0);
    EXPECT_DOUBLE_EQ(sale.Celk_trzba, 105);
    for (const auto& [base, tax] : slots(sale))
        EXPECT_EQ(tax + base, 0);
    EXPECT_TRUE(f.has("Nejsme plátce DPH"));
}

// The third case scripts a FIK and still expects the PKP line: there the offline mode decides, not
// the answer.
TEST(EetSubmission, ReceiptBlockShowsFikOrPkp) {
    struct Case {
        const char* name;
        std::string fik;
        bool offline;
        const char* codeLine;
        EetRegistration registration;
    } cases[] = {
        {"FIK came back", "fik-0001", false, "FIK: fik-0001", EetRegistration::Confirmed},
        {"no FIK, no request to keep", "", false, "PKP: PKP-1", EetRegistration::None},
        {"offline mode", "fik-0001", true, "PKP: PKP-1", EetRegistration::None},
    };
    for (const auto& tc : cases) {
        EetFixture f;
        f.client->answer.FIK = tc.fik;
        f.t->eet.OFFLine = tc.offline;
        f.t->settings.values.EETBeznyRezim = false;
        f.t->settings.values.EETDICPoverujiciho = "CZ683555118";
        RecordFile(f.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 41);
        f.t->checkout.VygenerujButClick();

        const auto& lines = f.lines();
        const auto bkp = std::find(lines.begin(), lines.end(), "BKP: BKP-1");
        ASSERT_NE(bkp, lines.end()) << tc.name;
        // The order counts as well as the content: eight lines in a row from the BKP on. The ninth
        // is matched by its beginning alone, as the time follows it.
        EXPECT_EQ(std::vector<std::string>(bkp, bkp + 8),
                  (std::vector<std::string>{"BKP: BKP-1", tc.codeLine, "Zjednodušený režim",
                                            "DIČ poplatníka: CZ1212121218", "DIČ pověřujícího: CZ683555118",
                                            "ID Pokladního zařízení: Kasa01", "ID Provozovny: 273",
                                            "Číslo účtenky: 41"}))
            << tc.name;
        EXPECT_TRUE((bkp + 8)->starts_with("Datum a čas vydání: ")) << tc.name;
        EXPECT_EQ(f.client->sendFlags.at(0), std::make_pair(false, tc.offline)) << tc.name;
        EXPECT_EQ(f.t->eet.startup.BKP, "BKP-1") << tc.name;
        EXPECT_EQ(f.t->composer.eetRegistration(), tc.registration) << tc.name;
    }
}

TEST(EetSubmission, AWaitingSaleThatCannotGoAgainDoesNotStopAConfirmedCheckout) {
    EetFixture f;
    f.t->eetSubmission.InitPoplatnikaClick(); // the endpoint the waiting sale belongs to
    TrzbaType waiting;
    waiting.Data.dic_popl = "CZ1212121218";
    waiting.Data.id_provoz = 273;
    waiting.Data.id_pokl = "Kasa01";
    waiting.Data.porad_cis = "1";
    waiting.Data.dat_trzby.set(f.t.clock.time);
    waiting.Data.celk_trzba = "10.00";
    waiting.KontrolniKody.pkp = std::string(344, 'A');
    waiting.KontrolniKody.bkp = "01234567-89ABCDEF-01234567-89ABCDEF-01234567";
    // This queue object and the one inside eetSubmission meet in the data directory: what is added
    // here is read back through the other on the next line.
    EetQueue(f.t->dataDir).add(waiting, f.client->endpoint, {});
    ASSERT_TRUE(f.t->eetSubmission.queue().list().at(0).complete);
    f.client->againFails = true;

    f.t->checkout.ZaplacenoButClick();
    EXPECT_EQ(f.t->composer.eetRegistration(), EetRegistration::Confirmed);
    EXPECT_EQ(readBytes(f.t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
    EXPECT_EQ(readListFile(f.t.file("Reports/NextReport.dat"))->size(), 1u);
    // Still one: the failed resend keeps its record, and the confirmed sale adds none.
    EXPECT_EQ(f.t->eetSubmission.queue().list().size(), 1u);
    const auto& info = f.t->eet.mInfo;
    EXPECT_NE(std::find(info.begin(), info.end(), "Chybný obsah uložené tržby."), info.end());
}

// ePor holds the number the next receipt will get, not the last one used. In a fresh shop the sale
// gets 1, the storno 2, and 3 is left in the file.
TEST(EetSubmission, EveryReceiptTakesTheNextNumber) {
    EetFixture f;
    f.client->sendOk = false; // the service does not answer: the number is used all the same
    f.client->answer.FIK.clear();
    f.t->checkout.VygenerujButClick();
    EXPECT_TRUE(f.has("Číslo účtenky: 1"));
    f.t->till.storno = true;
    f.t->checkout.VygenerujButClick();
    EXPECT_TRUE(f.has("Číslo účtenky: 2"));
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0), 3);
    EXPECT_EQ(f.t->eet.lRes, "NOT ok");
}

// 2147483647 is the largest signed 32-bit integer, so no following number fits. The error has to
// come before the sale reaches the client, and the waiting window must close on that way out too.
TEST(EetSubmission, ExhaustedReceiptNumberStopsTheCompositionAndClosesTheWaitingWindow) {
    EetFixture f;
    RecordFile(f.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 2147483647);
    // Known content, which shows at the end that the failed composition did not write over the
    // previous receipt.
    writeListFile(f.t.file("LastReceipt.txt"), {"předchozí"});
    EXPECT_THROW(f.t->checkout.VygenerujButClick(), OverflowError);
    EXPECT_TRUE(f.client->sales.empty());
    EXPECT_EQ(f.t.wait.events.back(), "close");
    EXPECT_EQ(readListFile(f.t.file("LastReceipt.txt")), std::vector<std::string>{"předchozí"});
}

// The address is the host of the chosen service plus the path the client gives in servicePath().
// With neither chosen, the address already set stays, which the initial "kept" makes visible.
TEST(EetSubmission, EndpointFollowsTheChosenService) {
    struct Case {
        bool ostry;
        bool testovaci;
        const char* url;
    } cases[] = {
        {true, false, "https://prod.eet.cz/eet/services/EETServiceSOAP/v3"},
        {false, true, "https://pg.eet.cz/eet/services/EETServiceSOAP/v3"},
        {false, false, "kept"},
    };
    for (const auto& tc : cases) {
        EetFixture f;
        f.client->endpoint = "kept";
        f.t->settings.values.Ostry = tc.ostry;
        f.t->settings.values.Testovaci = tc.testovaci;
        f.t->eetSubmission.InitPoplatnikaClick();
        EXPECT_EQ(f.client->endpoint, tc.url);
    }
}

// Three set-ups on one fixture: an end of validity 20 days away brings the warning, 31 days away
// (1 April) does not, and a refused set-up reports the client's error text instead of the
// certificate dates.
TEST(EetSubmission, SetUpReportsTheCertificateState) {
    EetFixture f;
    f.client->validTo = LocalDateTime{2017, 3, 21, 0, 0, 0, 0}; // 20 days ahead of the clock
    f.t->eetSubmission.InitPoplatnikaClick();
    EXPECT_EQ(f.t.dialogs.texts(), std::vector<std::string>{"Blíží se konec platnosti certifikátu (méně, než "
                                                            "měsíc). Platnost do: 21.03.2017"});
    EXPECT_EQ(f.t->eet.mInfo, (std::vector<std::string>{"Init OK", "UserCertValidFrom: 01.01.2016",
                                                        "UserCertValidTo: 21.03.2017"}));

    // Dialogs pile up between calls and have to be cleared here; mInfo starts anew with each
    // set-up, as the exact lists compared show.
    f.t.dialogs.shown.clear();
    f.client->validTo = LocalDateTime{2017, 4, 1, 0, 0, 0, 0};
    f.t->eetSubmission.InitPoplatnikaClick();
    EXPECT_TRUE(f.t.dialogs.shown.empty());

    f.client->initOk = false;
    f.t->eetSubmission.InitPoplatnikaClick();
    EXPECT_EQ(f.t->eet.mInfo, std::vector<std::string>{"Nedefinovaná hodnota DIC_Popl."});
    EXPECT_TRUE(f.t.dialogs.shown.empty());
}

// Uses a bare TestSystem and puts no fake client in. The composition still goes through, with
// blank codes and, for want of a FIK, the PKP line.
TEST(EetSubmission, WithoutAClientTheReceiptCarriesEmptyCodes) {
    TestSystem t;
    sellWithoutEet(t, "0");
    t->settings.values.PouzivatEET = true;
    t->checkout.VygenerujButClick();
    const auto& lines = t->receiptWindow.Ucet();
    const auto bkp = std::find(lines.begin(), lines.end(), "BKP: ");
    ASSERT_NE(bkp, lines.end());
    EXPECT_EQ(*(bkp + 1), "PKP: ");
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("FIK"); }),
        0);
}
