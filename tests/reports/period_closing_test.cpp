/*
 * Closes a sales period from end to end and checks what that leaves behind: the print job, the
 * dated copies, the record of the last closing, the journal and the mail. PeriodData puts the
 * configuration on disk and loads it before Period creates the Closing. Dialog answers are queued
 * before a call, and what was shown, asked and printed is read after it. SmtpPeer receives real
 * mail, while an unused port makes sending fail. A failure up to the saving leaves the period
 * open; a failed mail does not.
 */
#include "reports/closing.h"
#include "reports/closing_record.h"

#include "reports_fixture.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <regex>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// A period to close, the mail going to `port` on loopback.
struct PeriodData : ReportData {
    explicit PeriodData(int port) {
        // The quotes keep the blank at the end of CreditText: the year is appended straight to it,
        // which gives the last line of kSmallReport.
        writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nSupportMail=podpora@valmorka.example\r\n"
                                           "CreditText=\"Valmorka, pokladna © \"\r\n");
        RecordFile(t.file("Valmorka.cfg")).edit([port](RecordDocument& d) {
            d.writeText("Global", "SMTPServer", "127.0.0.1");
            d.writeText("Global", "SMTPPort", std::to_string(port));
            d.writeText("Global", "SMTPUserName", "");
            d.writeText("Global", "EMail", "majitel@example.cz");
            d.writeText("Global", "Tiskarna", "0");
        });
        t.make().settings.load(t.printer);
        // 3 × 3,5 = 10,5 at 15% and 1 × 45,9 at 21% make the 56,4 of the small report; the last
        // argument of the second item picks the 21% rate. The empty receipt after it adds no money
        // but counts as a receipt and takes a journal line.
        account({item("8594001", "Rohlík", "3,5", "3"), item("8594002", "Máslo", "45,9", "1", "2")});
        account({});
    }
};

// The closing works on the System the configuration above was loaded into.
struct Period : PeriodData {
    // The base constructor finishes before closing is initialised, so ports() already refers to
    // the System that has loaded the configuration. Setup moved into this body would come too
    // late.
    explicit Period(int port) : PeriodData(port) {}
    Closing closing{ports()};
    fs::path day() const { return t.dir / "Reports" / "2017" / "03" / "01"; }
    // The journal's lines ("chybí" when there is no journal, as after a closing).
    std::vector<std::string> journal() const {
        return readListFile(t.file("Reports/NextReport.dat")).value_or(std::vector<std::string>{"chybí"});
    }
    // Sorted because directory_iterator gives no particular order. A missing directory gives an
    // empty list, but a plain file in its place makes the iterator throw.
    std::vector<std::string> dayFiles() const {
        std::vector<std::string> names;
        if (fs::exists(day()))
            for (const auto& e : fs::directory_iterator(day()))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Tax is contained in the price and cut after four decimals: 10,5 × 15 / 115 = 1,36956… shows as
// 1,3695, and 45,9 × 21 / 121 = 7,96611… as 7,9661. Items are counted as lines, not pieces, so
// three rolls and one butter are two. With no earlier closing on record, the previous one is given
// as the current time.
const std::vector<std::string> kSmallReport{"Malý report - UZÁVĚRKA",
                                            std::string(52, '_'),
                                            "Datum a čas: 1.3.2017 14:23:05",
                                            "Předchozí uzávěrka: 1.3.2017 14:23:05",
                                            "Celková tržba: 56,4Kč",
                                            "Počet účtenek: 2ks",
                                            "Počet Položek: 2ks",
                                            "DPH 15%: 1,3695Kč",
                                            "DPH 21%: 7,9661Kč",
                                            "DPH 0%: 0Kč",
                                            "DPH 0%: 0Kč",
                                            "DPH 0%: 0Kč",
                                            std::string(52, '_'),
                                            "Valmorka, pokladna © 2017"};

// The order is that of the mail's attachments, the small report first, and tests address
// attachments by position. A new kind of copy also changes the counts of ten in the tests below.
const char* const kSuffixes[] = {
    "-MalyReportTisk.txt", "-PohybZbozi.csv",  "-PohybZbozi.xls",  "-PohybZbozi.rtf",  "-ReportZbozi.csv",
    "-ReportZbozi.xls",    "-ReportZbozi.rtf", "-ReportTrzeb.csv", "-ReportTrzeb.xls", "-ReportTrzeb.rtf"};

std::vector<std::string> copyNames(const std::string& stamp) {
    std::vector<std::string> names;
    for (const char* s : kSuffixes)
        names.push_back(stamp + s);
    return names;
}

} // namespace

TEST(PeriodClosing, ClosingPrintsMailsRecordsAndStartsAnEmptyPeriod) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    Period p(peer.port());
    p.t.dialogs.answers.push_back(ButtonYes);
    p.t.dialogs.inputs.push_back(std::nullopt); // cancelled: the configured address

    // The box is filled only while the closing runs, so its contents are caught from the change
    // notifications. Repeats of the same text are folded into one: the box must have shown exactly
    // one report and be empty again afterwards.
    std::vector<std::vector<std::string>> boxes;
    const auto seen = p.closing.changes.subscribe([&](Changes::Parts) {
        if (!p.closing.malyReportBox.empty() && (boxes.empty() || boxes.back() != p.closing.malyReportBox))
            boxes.push_back(p.closing.malyReportBox);
    });
    const auto report = p.closing.UzavritButClick();

    ASSERT_TRUE(report);
    EXPECT_EQ(*report, kSmallReport);
    EXPECT_EQ(boxes, std::vector<std::vector<std::string>>{kSmallReport});
    EXPECT_TRUE(p.closing.malyReportBox.empty());
    ASSERT_GE(p.t.dialogs.shown.size(), 2u);
    EXPECT_EQ(p.t.dialogs.shown[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(p.t.dialogs.shown[0].text, "Opravdu chcete provést uzávěrku?\nTento krok nelze vzít zpět.\n\n"
                                         "Nezapomeňte vytisknout, nebo odeslat reporty!");
    EXPECT_EQ(p.t.dialogs.shown[1].text, "Zpráva v pořádku odeslána. \nStav: OK: Příjemců: 1 Příloh: 10");

    // Printed at 45 characters: the rule of 52 is an empty line and the whole rule.
    ASSERT_EQ(p.t.printer.jobs.size(), 1u);
    const auto& printed = p.t.printer.jobs[0];
    // Fourteen lines, of which the two rules take one extra line each: 14 + 2 = 16.
    ASSERT_EQ(printed.size(), 16u);
    EXPECT_EQ(printed[1], "");
    EXPECT_EQ(printed[2], std::string(52, '_'));
    EXPECT_EQ(p.t.printer.defaultsMade, std::vector<std::string>{"Pokladní tiskárna"});
    // Each window is closed before the next one opens, and sending starts only when the closing
    // itself is done.
    EXPECT_EQ(p.t.wait.events,
              (std::vector<std::string>{"show Probíhá tisk...", "repaint", "close",
                                        "show Probíhá uzávěrka...", "repaint", "close",
                                        "show Probíhá odesílání e-mailu...", "repaint", "close"}));

    // The mail: the small report and the nine copies, in the list's order.
    const std::string summary = peer.summary();
    EXPECT_NE(summary.find("rcpt: majitel@example.cz\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("subject: Report - Valmorka - UZÁVĚRKA\n"), std::string::npos) << summary;
    EXPECT_EQ(peer.file("1.plain"), "V příloze naleznete VŠECHNY reporty po UZÁVĚRCE.");
    // The search for each name starts where the one before was found, so a wrong order fails as
    // well as a missing name. Once a name is missing, at is npos and the later searches fail too.
    size_t at = 0;
    for (const auto& name : copyNames("14-23-05")) {
        at = summary.find("attachment " + name + "\n", at);
        EXPECT_NE(at, std::string::npos) << name << "\n" << summary;
    }
    EXPECT_EQ(peer.file("1.att1"), utf8ToCp1250(joinLinesCrLf(kSmallReport)));
    // Each text attachment names its charset: decoded by it, it is the Czech text the file holds.
    EXPECT_EQ(peer.file("1.att1.text"), joinLinesCrLf(kSmallReport));
    const std::vector<std::string> copies = copyNames("14-23-05");
    // Attachments are numbered from 1, so copies[1], copies[4] and copies[7] are 1.att2, 1.att5
    // and 1.att8. The file is decoded by its detected encoding and the attachment by its declared
    // charset; both must give the same text.
    for (size_t i : {1u, 4u, 7u}) { // the three CSV copies
        const std::string text = decodeFileText(readBytes(p.day() / copies[i])).text;
        EXPECT_NE(text.find("Jméno zboží"), std::string::npos) << copies[i];
        EXPECT_EQ(peer.file("1.att" + std::to_string(i + 1) + ".text"), text) << copies[i];
    }

    std::vector<std::string> names = copyNames("14-23-05");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(p.dayFiles(), names);
    EXPECT_EQ(readBytes(p.day() / "14-23-05-MalyReportTisk.txt"), utf8ToCp1250(joinLinesCrLf(kSmallReport)));
    EXPECT_EQ(RecordFile(p.t.file("Uzaverky.dat")).readText("Global", "Predchozi", ""), "1.3.2017 14:23:05");
    EXPECT_EQ(p.journal(), std::vector<std::string>{"chybí"}); // deleted, and not made again

    // The second generation: nothing sold, the stock as it stands.
    EXPECT_EQ(p.closing.labels.CelkovaCena, "0Kč");
    EXPECT_EQ(p.closing.labels.Uctenky, "Účtenek: 0");
    EXPECT_EQ(p.closing.grid(Report::Movement).rows.size(), 1u); // the total line
    EXPECT_TRUE(p.closing.reportButtonsEnabled);
}

// The journal keeps its two receipts. Grid2.csv does not appear either, so a refusal comes before
// the reports are generated.
TEST(PeriodClosing, NoLeavesEverythingAsItWas) {
    Period p(unusedPort());
    p.t.dialogs.answers.push_back(ButtonNo);
    EXPECT_FALSE(p.closing.UzavritButClick());
    EXPECT_EQ(p.journal().size(), 2u);
    EXPECT_TRUE(p.t.printer.jobs.empty());
    EXPECT_FALSE(fs::exists(p.t.file("Uzaverky.dat")));
    EXPECT_FALSE(fs::exists(p.t.file("Grid2.csv")));
}

// closePeriod does not ask the button's question, so the one message shown is about the mail. The
// sending fails after the closing was saved: the journal is gone and the ten copies are there.
TEST(PeriodClosing, AFailedMailIsShownAndTheClosingGoesOn) {
    Period p(unusedPort());
    p.t.dialogs.inputs.push_back(std::string("jiny@example.cz"));
    p.closing.closePeriod(true);
    ASSERT_EQ(p.t.dialogs.shown.size(), 1u);
    EXPECT_EQ(p.t.dialogs.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(p.t.dialogs.shown[0].text.starts_with("Zpráva NEBYLA odeslána! \nChyba: "))
        << p.t.dialogs.shown[0].text;
    EXPECT_EQ(p.journal(), std::vector<std::string>{"chybí"});
    EXPECT_EQ(p.dayFiles().size(), 10u);
    EXPECT_TRUE(fs::exists(p.t.file("Uzaverky.dat")));
}

// A closing mail that could not go is kept as it would have gone out, the till tells how many wait,
// and it goes with the next mail that goes out: the accountant gets it whole, once.
TEST(PeriodClosing, AClosingMailThatFailedGoesWithTheNextMailThatGoesOut) {
    Period p(unusedPort());
    p.t.dialogs.inputs.push_back(std::nullopt);
    p.closing.closePeriod(true);
    ASSERT_EQ(p.t.dialogs.shown.size(), 1u);
    EXPECT_TRUE(p.t.dialogs.shown[0].text.ends_with(
        "\nZpráva je uložena a odešle se znovu při příštím spuštění programu nebo po příštím odeslaném "
        "e-mailu."))
        << p.t.dialogs.shown[0].text;
    ASSERT_EQ(p.t->mailOutbox.count(), 1u);
    // NacistUcet brings mailNotice up to date with the outbox, so it is called again once the
    // outbox has emptied.
    p.t->till.NacistUcet();
    EXPECT_EQ(p.t->till.mailNotice, "Neodeslané e-maily: 1 (odešlou se později)");
    // The copies may change on disk meanwhile: the kept mail has them as they were.
    const std::string smallReport = readBytes(p.day() / "14-23-05-MalyReportTisk.txt");
    writeBytes(p.day() / "14-23-05-MalyReportTisk.txt", "přepsáno");

    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    // The port is changed in the loaded settings, not in the file. The kept mail goes out through
    // it too, so it is not tied to the server of the first try.
    p.t->settings.mail.port = peer.port();
    ASSERT_TRUE(p.t->mails.sendTestMail("obchod@example.cz")) << p.t->mail.StavEmailu;
    EXPECT_EQ(p.t->mailOutbox.count(), 0u);
    p.t->till.NacistUcet();
    EXPECT_EQ(p.t->till.mailNotice, "");
    // Message 1 is the test mail and message 2 the kept closing mail; a third would mean something
    // was sent twice.
    const std::string summary = peer.summary(2);
    EXPECT_NE(summary.find("rcpt: majitel@example.cz\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("subject: Report - Valmorka - UZÁVĚRKA\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("defects: 0\n"), std::string::npos) << summary;
    EXPECT_EQ(peer.file("2.att1"), smallReport);
    EXPECT_EQ(peer.file("2.att1.text"), joinLinesCrLf(kSmallReport));
    EXPECT_FALSE(peer.file("2.att10").empty());
    EXPECT_FALSE(peer.received(3));
}

// Both failures strike before the closing is saved, so closePeriod must throw and leave the
// journal and the recorded previous closing untouched.
TEST(PeriodClosing, APrintOrCopyFailureLeavesThePeriodOpen) {
    for (const bool printFails : {true, false}) {
        Period p(unusedPort());
        // An earlier closing is put on record, so that an unwanted update would show as a changed
        // value.
        RecordFile(p.t.file("Uzaverky.dat")).writeText("Global", "Predchozi", "28.2.2017 20:00:00");
        if (printFails) {
            p.t.printer.failOnBegin = true;
        } else {
            // The day's directory cannot be made: a file stands in its way.
            fs::create_directories(p.t.dir / "Reports" / "2017" / "03");
            writeBytes(p.day(), "překážka");
        }
        EXPECT_THROW(p.closing.closePeriod(true), Error);
        EXPECT_EQ(p.journal().size(), 2u);
        EXPECT_EQ(RecordFile(p.t.file("Uzaverky.dat")).readText("Global", "Predchozi", ""),
                  "28.2.2017 20:00:00");
        EXPECT_TRUE(p.closing.malyReportBox.empty());
        EXPECT_EQ(p.t.wait.events.back(), "close");
        // In the other case day() is a plain file, which dayFiles() cannot list.
        if (printFails) {
            EXPECT_TRUE(p.dayFiles().empty());
        }
        // Told that the period stays open, and nothing else: no mail was tried.
        ASSERT_EQ(p.t.dialogs.shown.size(), 1u);
        EXPECT_EQ(p.t.dialogs.shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(p.t.dialogs.shown[0].text.starts_with("Uzávěrka nebyla provedena: "))
            << p.t.dialogs.shown[0].text;
        EXPECT_NE(p.t.dialogs.shown[0].text.find("Období zůstává otevřené"), std::string::npos);
    }
}

// The closing is saved before it is mailed: one that cannot be saved never reaches the accountant,
// who would get the same sales again with the next closing.
TEST(PeriodClosing, AClosingThatCannotBeSavedIsNotMailed) {
    Period p(unusedPort());
    p.t.dialogs.inputs.push_back(std::string("jiny@example.cz"));
    fs::create_directories(p.t.dir / ".valmorka-intent"); // the commit's intent cannot be written
    EXPECT_THROW(p.closing.closePeriod(true), Error);
    EXPECT_TRUE(p.t.dialogs.asked.empty()); // no address asked, no mail tried
    ASSERT_EQ(p.t.dialogs.shown.size(), 1u);
    EXPECT_TRUE(p.t.dialogs.shown[0].text.starts_with("Uzávěrka nebyla provedena: "))
        << p.t.dialogs.shown[0].text;
    EXPECT_EQ(p.journal().size(), 2u);
    EXPECT_FALSE(fs::exists(p.t.file("Uzaverky.dat")));
    // No copies of a closing that did not happen may stay in the day's directory.
    EXPECT_TRUE(p.dayFiles().empty());
}

// The test clock does not move, so the second closing meets the names of the first and takes the
// stamp 14-23-05-2 for its whole set.
TEST(PeriodClosing, TwoClosingsInOneSecondKeepBothSetsOfCopies) {
    Period p(unusedPort());
    p.closing.closePeriod(false);
    const std::string first = readBytes(p.day() / "14-23-05-PohybZbozi.csv");
    p.account({item("7", "Pivo", "25", "2")});
    p.closing.closePeriod(false);
    std::vector<std::string> both = copyNames("14-23-05");
    for (const auto& n : copyNames("14-23-05-2"))
        both.push_back(n);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(p.dayFiles(), both);
    EXPECT_EQ(readBytes(p.day() / "14-23-05-PohybZbozi.csv"), first);
    EXPECT_NE(readBytes(p.day() / "14-23-05-2-PohybZbozi.csv").find("Pivo"), std::string::npos);
    // The second closing's previous closing is the first one.
    EXPECT_EQ(readListFile(p.day() / "14-23-05-2-MalyReportTisk.txt").value()[3],
              "Předchozí uzávěrka: 1.3.2017 14:23:05");
}

// The copies come from the grid and not from the report file: rows are numbered and lines have no
// semicolon at the end. The sales grid has no total line.
TEST(PeriodClosing, TheGridCopiesAreTheGridsOwnCsvExport) {
    Period p(unusedPort());
    p.closing.closePeriod(false);
    EXPECT_EQ(cp1250ToUtf8(readBytes(p.day() / "14-23-05-ReportTrzeb.csv")),
              "Č.:;EAN:;Jméno zboží:;Kusů:;Cena ks:;Cena Celkem:;Sazba DPH:\r\n"
              "1;8594001;Rohlík;3;3,5;10,5;15%\r\n"
              "2;8594002;Máslo;1;45,9;45,9;21%\r\n");
}

// A stored time may have leading zeros or not, blanks around it, no seconds, or be a date alone,
// which means midnight. A value that is no real time in this form, such as 29 February 2017, hour
// 25 or the ISO order, gives the now passed in, as do an empty value and a missing file.
TEST(PeriodClosing, PreviousClosingIsReadInTheShortFormAndFallsBackToNow) {
    const LocalDateTime now{2017, 3, 1, 14, 23, 5, 0};
    struct Case {
        const char* stored;
        LocalDateTime previous;
    };
    const Case cases[] = {{"1.3.2017 14:23:05", {2017, 3, 1, 14, 23, 5, 0}},
                          {"01.03.2017 04:05:06", {2017, 3, 1, 4, 5, 6, 0}},
                          {" 28.2.2016 9:05 ", {2016, 2, 28, 9, 5, 0, 0}},
                          {"29.2.2016", {2016, 2, 29, 0, 0, 0, 0}},
                          {"29.2.2017 10:00:00", now},
                          {"2017-03-01 14:23:05", now},
                          {"1.3.2017 25:00:00", now},
                          {"", now}};
    TestSystem t;
    const ClosingRecord record(t->dataDir);
    EXPECT_EQ(record.previous(now), now); // no file
    for (const Case& c : cases) {
        RecordFile(record.path()).writeText("Global", "Predchozi", c.stored);
        EXPECT_EQ(record.previous(now), c.previous) << c.stored;
    }
    // Writing pads only minutes and seconds: day, month and hour stay without leading zeros, as in
    // 9.12.2017 8:07:06.
    record.record({2017, 12, 9, 8, 7, 6, 0});
    EXPECT_EQ(readBytes(record.path()), "[Global]\r\nPredchozi=9.12.2017 8:07:06\r\n");
}
