/*
 * Checks how account and stock card files turn into structs and back. Each test writes raw bytes
 * into its own temporary directory, reads them through the class under test and compares fields,
 * or after a write the exact bytes of the file. Text in the files is in a single-byte encoding,
 * while the expected strings are UTF-8, so the reads cover that conversion too. The caller passes
 * a filled struct as defaults, and a key absent from the file leaves the caller's value standing.
 */
#include "stock/stock_card_file.h"
#include "store/account_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Leaves DateTime unset, so a line without that key has no time of its own and timeStamp() gives
// back its argument.
AccountLine defaults(Amount kusu, const char* ean, const char* jmeno, const char* cena, int32_t dph) {
    AccountLine d;
    d.Kusu = kusu;
    d.EAN = ean;
    d.Jmeno = jmeno;
    d.Cena = cena;
    d.DPH = dph;
    return d;
}

} // namespace

TEST(AccountFile, EachReaderGetsItsOwnDefaultsFromOneRead) {
    TempDir dir;
    // The second section holds nothing but a price, so its other fields can come only from the
    // reader's defaults; the first has every key and must ignore them.
    writeBytes(dir / "Ucet1.dat", "[Data]\r\nPolozek=2\r\n[Data1]\r\nKusu=2\r\nEAN=111\r\nJmeno=Rohl\xEDk\r\n"
                                  "Cena=3,5\r\nDPH=2\r\nDateTime=1488378185\r\n[Data2]\r\nCena=12.5\r\n");
    const AccountFile account(dir / "Ucet1.dat");
    struct Case {
        const char* reader;
        AccountLine defaults;
        Amount kusu;
        const char* ean;
        const char* jmeno;
        int32_t dph;
    } cases[] = {
        {"listing", defaults(Amount::fromWhole(1), "", "Neoznačené zboží", "0", 1), Amount::fromWhole(1), "",
         "Neoznačené zboží", 1},
        {"return", defaults(Amount(), "Bez EANu", "?", "0", 0), Amount(), "Bez EANu", "?", 0},
        {"report", defaults(Amount(), "NOEAN", "?", "0", 1), Amount(), "NOEAN", "?", 1},
    };
    // One account object serves all three readers in turn, so defaults kept from an earlier call
    // would show up in the next case.
    for (const auto& c : cases) {
        const auto lines = account.lines(c.defaults);
        ASSERT_EQ(lines.size(), 2u) << c.reader;
        EXPECT_EQ(lines[0].Jmeno, "Rohlík") << c.reader;
        EXPECT_EQ(lines[0].Kusu, Amount::fromWhole(2)) << c.reader;
        EXPECT_EQ(lines[0].timeStamp(0), 1488378185) << c.reader;
        EXPECT_EQ(lines[1].Kusu, c.kusu) << c.reader;
        EXPECT_EQ(lines[1].EAN, c.ean) << c.reader;
        EXPECT_EQ(lines[1].Jmeno, c.jmeno) << c.reader;
        EXPECT_EQ(lines[1].DPH, c.dph) << c.reader;
        // The price stays as stored; as a stored decimal "12.5" is not one.
        EXPECT_EQ(lines[1].Cena, "12.5") << c.reader;
        EXPECT_EQ(lines[1].storedPrice(Amount()), Amount()) << c.reader;
        EXPECT_EQ(lines[1].timeStamp(0), 0) << c.reader;
    }
    // A missing account file reads as an account without lines, not as an error.
    EXPECT_TRUE(AccountFile(dir / "Ucet2.dat").lines(AccountLine{}).empty());
}

TEST(AccountFile, WritesReplaceTheWholeAccountAndKeepEveryKey) {
    TempDir dir;
    const AccountFile account = AccountFile::open(DataDir(dir.path()), "3");
    EXPECT_EQ(account.path(), dir / "Ucet3.dat");
    account.append({Amount::fromWhole(1), "A", "Jedna", "1", 1, "10"});
    account.append({Amount::fromWhole(2), "B\r\n", "Dva", "2", 2, "20"});
    account.append({Amount::fromWhole(3), "C", "Tři", "3", 3, "30"});
    auto lines = account.lines(AccountLine{});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].EAN, "B"); // a line break never makes a line of its own

    // Dropping the middle line must renumber the rest: C moves from [Data3] to [Data2] and Polozek
    // falls to 2. Comparing whole bytes also proves that no old section stays behind.
    lines.erase(lines.begin() + 1);
    account.replaceLines(lines);
    EXPECT_EQ(
        readBytes(account.path()),
        "[Data]\r\nPolozek=2\r\n[Data1]\r\nKusu=1\r\nEAN=A\r\nJmeno=Jedna\r\nCena=1\r\nDPH=1\r\n"
        "DateTime=10\r\n[Data2]\r\nKusu=3\r\nEAN=C\r\nJmeno=T\xF8i\r\nCena=3\r\nDPH=3\r\nDateTime=30\r\n");

    // An emptied account keeps its file, with a count of 0 and no sections.
    account.clear();
    EXPECT_EQ(readBytes(account.path()), "[Data]\r\nPolozek=0\r\n");
}

TEST(AccountTotal, TheLabelIsMadeFromTheAmountAndTheStornoSign) {
    // The label flips the sign as text, the amount as a number. They part at zero: negated "0" is
    // labelled "-0Kč" yet still equals 0. A negative amount loses its minus, so -2,995 becomes
    // 2,995.
    struct Case {
        const char* amount;
        bool negated;
        const char* label;
        const char* signedAmount;
    } cases[] = {
        {"7", false, "7Kč", "7"},
        {"7", true, "-7Kč", "-7"},
        {"0", true, "-0Kč", "0"},
        {"-2,995", false, "-2,995Kč", "-2,995"},
        {"-2,995", true, "2,995Kč", "2,995"},
    };
    for (const auto& c : cases) {
        const AccountTotal total{parseAmount(c.amount).value(), "Kč", c.negated};
        EXPECT_EQ(total.label(), c.label) << c.amount << c.negated;
        EXPECT_EQ(total.signedAmount(), parseAmount(c.signedAmount).value()) << c.amount << c.negated;
    }
}

TEST(StockCardFile, EachReaderGetsItsOwnDefaultsAndTheStockIsOneAmount) {
    TempDir dir;
    writeBytes(dir / "c.dat", "[Global]\r\nJmeno=Ml\xE9ko\r\nBarva=zz\r\n");
    const StockCardFile file(dir / "c.dat");
    std::optional<std::string> colourError;
    // "zz" is no colour: the read still succeeds, gives blue and reports the problem through the
    // second argument. The absent Skladem comes out as 1 here.
    const StockCard warehouse = file.read(StockCard{}, &colourError);
    EXPECT_EQ(warehouse.Jmeno, "Mléko");
    EXPECT_EQ(warehouse.Skladem, Amount::fromWhole(1));
    EXPECT_EQ(warehouse.Barva, rgb(0, 0, 0xFF));
    EXPECT_TRUE(colourError.has_value());

    StockCard tillDefaults;
    tillDefaults.Skladem = Amount();
    EXPECT_EQ(file.read(tillDefaults).Skladem, Amount());

    // The file has no Skladem yet, and the sum starts from 0, not from the 1 that a default card
    // shows: 0 - 1,5 + 0,25 = -1,25.
    file.addToStock(parseAmount("-1,5").value());
    file.addToStock(parseAmount("0,25").value());
    EXPECT_EQ(file.read(StockCard{}).Skladem, parseAmount("-1,25").value());
    // Only the Skladem key is added; the unreadable colour stays in the file as it was.
    EXPECT_EQ(readBytes(dir / "c.dat"), "[Global]\r\nJmeno=Ml\xE9ko\r\nBarva=zz\r\nSkladem=-1,25\r\n");
}

TEST(StockCardFile, TheGoodsButtonsReadTakesOnlyWhatTheyShow) {
    TempDir dir;
    // The literal is split after \xE9 because "b" is a hex digit and would be taken into the
    // escape.
    writeBytes(dir / "c.dat", "[Global]\r\nJmeno=Chl\xE9""b\r\nCena=32,5\r\nDefaultKusu=2\r\nSazbaDPH=3\r\n"
                              "Pismo=zz\r\nBarva=FF8000\r\nSkladem=12,5\r\nJednotka=kg\r\n"
                              "PozadovatMnozstvi=1\r\nKategorieVyber=Pecivo\r\n");
    StockCard defaults;
    defaults.Jmeno = "?";
    defaults.Pismo = rgb(0, 0, 0);
    // Differs from the stored 2 on purpose, so the 7 expected below proves that readShown() leaves
    // this key alone.
    defaults.DefaultKusu = Amount::fromWhole(7);
    std::optional<std::string> colourError;
    const std::optional<StockCard> shown = StockCardFile(dir / "c.dat").readShown(defaults, &colourError);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Jmeno, "Chléb");
    EXPECT_EQ(shown->Cena, parseAmount("32,5").value());
    EXPECT_EQ(shown->Pismo, rgb(0, 0, 0));
    EXPECT_TRUE(colourError.has_value());
    // The hex digits are in red, green, blue order, and the bad Pismo does not stop Barva from
    // being read.
    EXPECT_EQ(shown->Barva, rgb(0xFF, 0x80, 0));
    EXPECT_EQ(shown->Skladem, parseAmount("12,5").value());
    EXPECT_EQ(shown->DefaultKusu, Amount::fromWhole(7));
    EXPECT_EQ(shown->SazbaDPH, defaults.SazbaDPH);
    EXPECT_EQ(shown->Jednotka, defaults.Jednotka);
    EXPECT_EQ(shown->PozadovatMnozstvi, defaults.PozadovatMnozstvi);
    EXPECT_EQ(shown->KategorieVyber, defaults.KategorieVyber);

    // Nothing where no card can be read, so that the caller looks further.
    EXPECT_FALSE(StockCardFile(dir / "missing.dat").readShown(defaults));
    // Here the path exists but is no file, so testing for existence alone would not be enough.
    std::filesystem::create_directory(dir / "dir.dat");
    EXPECT_FALSE(StockCardFile(dir / "dir.dat").readShown(defaults));
}
