/*
 * Pins the texts the EET v3 interface sends and the structures it reads back. A request goes from
 * CreateTrzbaRequest through writeRequest into a libxml tree in memory, where the tests inspect
 * names, order and values; an answer goes the other way, from an XML literal through
 * parseUntrustedXml and readAnswer. Expected values are spelled out as literals, so a change of
 * rounding, offset or attribute order shows up here. Tests that check an offset or a locale first
 * put their own time zone or locale in force.
 */
#include "eet/eet_errors.h"
#include "eet/eet_interface.h"
#include "eet/eet_messages.h"
#include "eet/xml_document.h"
#include "store/errors.h"
#include "support/eet_support.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>

using namespace valmorka;
using namespace valmorka::test;

namespace {

constexpr const char* kNs = "http://fs.mfcr.cz/eet/schema/v3";

// The request as the v3 interface writes it, read back.
struct Written {
    // Holds the tree that trzba and the nodes from child() point into, so none of them may be used
    // after the Written is gone.
    XmlDocument doc;
    xmlNode* trzba;
    explicit Written(const TrzbaType& t) : doc(xmlNewDoc(BAD_CAST "1.0")) {
        // writeRequest takes the parent to write under, so a bare Body without a namespace or
        // envelope is enough here.
        xmlNode* body = xmlNewNode(nullptr, BAD_CAST "Body");
        xmlDocSetRootElement(doc.get(), body);
        eetInterfaceV3().writeRequest(body, t);
        trzba = firstElement(body);
    }
    xmlNode* child(const char* name) const { return onlyChild(trzba, kNs, name); }
    // Follows libxml's attribute list, which keeps the order in which attributes were added.
    // Namespace declarations live in a separate list and so don't appear among the names.
    std::vector<std::string> attributeNames(const char* element) const {
        std::vector<std::string> names;
        for (xmlAttr* a = child(element)->properties; a; a = a->next)
            names.emplace_back(reinterpret_cast<const char*>(a->name));
        return names;
    }
};

// The wrapper declares the eet prefix for the snippets and plays the body element. It also keeps
// the XML well-formed when a snippet has no Odpoved or two of them, so such cases reach readAnswer
// instead of failing in the parser.
OdpovedType answerOf(const std::string& odpovedXml) {
    XmlDocument doc =
        parseUntrustedXml("<b xmlns:eet=\"http://fs.mfcr.cz/eet/schema/v3\">" + odpovedXml + "</b>");
    return eetInterfaceV3().readAnswer(xmlDocGetRootElement(doc.get()));
}

} // namespace

TEST(EetMessages, AmountTextHasTwoDecimalsAPointAndHalvesAwayFromZero) {
    // Rounding must follow the decimal number, not its binary neighbour: 2.675 is stored slightly
    // below itself and plain %.2f would give 2.67. 0.125 is stored exactly, yet %.2f commonly
    // rounds that tie to the even 0.12. A negative value that rounds to zero loses its sign, so
    // -0.004 gives 0.00 while -0.005 gives -0.01.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {-0.0, "0.00"},
        {1234.5, "1234.50"},
        {-12, "-12.00"},
        {-250, "-250.00"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {2.675, "2.68"},
        {1.005, "1.01"},
        {29.569999999, "29.57"},
        {34 - 4.43, "29.57"},
        {0.004, "0.00"},
        {-0.004, "0.00"},
        {-0.005, "-0.01"},
        {99999999.99, "99999999.99"},
        {1e-20, "0.00"},
        {123456789012.345, "123456789012.35"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCastka(c.value), c.text) << c.value;
    // Values with no sensible amount text must throw, so that neither "nan" nor a number of some
    // 300 digits can end up in a request.
    EXPECT_THROW(FormatCastka(std::nan("")), RangeError);
    EXPECT_THROW(FormatCastka(1e300), RangeError);
}

TEST(EetMessages, DateTimeCarriesTheOffsetOfItsOwnMoment) {
    // LocalDateTime carries no zone, so the offset comes from the zone in force. This object must
    // exist before anything is formatted.
    TimeZone prague("Europe/Prague");
    // On 28 March 2021 Prague clocks jump from 02:00 to 03:00, so the two rows for that day lie
    // one second apart yet differ in offset. Milliseconds are cut, not rounded: 5.999 s is written
    // as 05.
    const struct {
        LocalDateTime moment;
        const char* text;
    } cases[] = {
        {{2016, 12, 1, 9, 5, 7, 0}, "2016-12-01T09:05:07+01:00"},
        {{2019, 8, 11, 15, 36, 14, 0}, "2019-08-11T15:36:14+02:00"},
        {{2021, 3, 28, 1, 59, 59, 0}, "2021-03-28T01:59:59+01:00"}, // last second of winter time
        {{2021, 3, 28, 3, 0, 0, 0}, "2021-03-28T03:00:00+02:00"},
        {{2021, 10, 31, 3, 0, 0, 0}, "2021-10-31T03:00:00+01:00"},
        {{2017, 3, 1, 14, 23, 5, 999}, "2017-03-01T14:23:05+01:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatEETDateTime(c.moment), c.text);
        EXPECT_TRUE(isXmlSchemaDateTime(FormatEETDateTime(c.moment)));
    }
    // The bias is in minutes and has the opposite sign to the written offset: local time plus bias
    // gives UTC, so +01:00 is -60.
    EXPECT_EQ(GetTimeZoneBias({2016, 12, 1, 9, 5, 7, 0}), -60);

    // Where local time is UTC the text still has an offset: the service takes none without.
    TimeZone utc("UTC");
    EXPECT_EQ(FormatEETDateTime({2016, 12, 1, 9, 5, 7, 0}), "2016-12-01T09:05:07+00:00");
    TimeZone newYork("America/New_York");
    EXPECT_EQ(FormatEETDateTime({2016, 12, 1, 9, 5, 7, 0}), "2016-12-01T09:05:07-05:00");
}

TEST(EetMessages, SchemaDateTimeCheck) {
    // The zone is optional for this check, and 24:00:00 is allowed as the end of a day; 24:00:01
    // is among the bad texts below.
    for (const char* good : {"2016-12-01T09:05:07+01:00", "2016-12-01T09:05:07Z", "2016-12-01T09:05:07",
                             "2016-02-29T23:59:59.125-05:30", "2016-12-01T24:00:00Z"})
        EXPECT_TRUE(isXmlSchemaDateTime(good)) << good;
    for (const char* bad : {"", "2016-12-01 09:05:07", "2015-02-29T10:00:00Z", "2016-13-01T10:00:00Z",
                            "2016-12-01T09:60:07Z", "2016-12-01T09:05:07+1:00", "2016-12-01T09:05:07+01:00x",
                            "2016-12-01T24:00:01Z", "2016-12-01T09:05:07."})
        EXPECT_FALSE(isXmlSchemaDateTime(bad)) << bad;
    // The holder refuses a bad text as soon as it is set, with the same exception that reading an
    // answer throws for a bad date.
    EetDateTime holder;
    EXPECT_THROW(holder.setText("zítra"), EEETXMLException);
}

TEST(EetMessages, BlankRequestIsCompleteAndEveryIdentifierNew) {
    // A random (version 4) UUID in lower case: the third group starts with 4, the fourth with 8,
    // 9, a or b. Upper-case digits would not match.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // Both requests get the same moment, so the identifiers can't differ merely because the time
    // does.
    const TrzbaType a = CreateTrzbaRequest({2017, 3, 1, 14, 23, 5, 0});
    const TrzbaType b = CreateTrzbaRequest({2017, 3, 1, 14, 23, 5, 0});
    EXPECT_TRUE(std::regex_match(a.Hlavicka.uuid_zpravy, uuid)) << a.Hlavicka.uuid_zpravy;
    EXPECT_NE(a.Hlavicka.uuid_zpravy, b.Hlavicka.uuid_zpravy);
    EXPECT_TRUE(a.Hlavicka.prvni_zaslani);
    EXPECT_EQ(a.Hlavicka.overeni, false);
    EXPECT_FALSE(a.Data.dic_poverujiciho);
    EXPECT_EQ(a.Data.rezim, 0);
}

TEST(EetMessages, RequestIsWrittenInSchemaOrderWithEveryAmount) {
    TrzbaType t = CreateTrzbaRequest({2017, 3, 1, 14, 23, 5, 0});
    t.Data.dic_popl = "CZ1212121218";
    t.Data.id_provoz = 273;
    t.Data.id_pokl = "Kasa01";
    t.Data.porad_cis = "41";
    t.Data.celk_trzba = FormatCastka(-250);
    // A zero amount is still an amount: the attributes set here must be written as 0.00, not left
    // out.
    for (auto* amount :
         {&t.Data.zakl_nepodl_dph, &t.Data.zakl_dan1, &t.Data.dan1, &t.Data.zakl_dan2, &t.Data.dan2,
          &t.Data.zakl_dan3, &t.Data.dan3, &t.Data.cest_sluz, &t.Data.pouzit_zboz1, &t.Data.pouzit_zboz2,
          &t.Data.pouzit_zboz3, &t.Data.urceno_cerp_zuct, &t.Data.cerp_zuct})
        *amount = FormatCastka(0);
    // Arbitrary texts will do, because writing needs no signer; pkp has to come out unchanged.
    t.KontrolniKody = {"UEtQ", "BKP"};

    Written plain(t);
    std::vector<std::string> children;
    for (xmlNode* n = firstElement(plain.trzba); n; n = nextElement(n))
        children.emplace_back(reinterpret_cast<const char*>(n->name));
    EXPECT_EQ(children, (std::vector<std::string>{"Hlavicka", "Data", "KontrolniKody"}));
    EXPECT_EQ(plain.attributeNames("Hlavicka"),
              (std::vector<std::string>{"uuid_zpravy", "dat_odesl", "prvni_zaslani", "overeni"}));
    EXPECT_EQ(attribute(plain.child("Hlavicka"), "overeni"), "false");
    // XML gives attribute order no meaning, but comparing whole vectors pins it, and also proves
    // that nothing extra is written: dic_poverujiciho is unset here and must be absent.
    EXPECT_EQ(plain.attributeNames("Data"), (std::vector<std::string>{"dic_popl",
                                                                      "id_provoz",
                                                                      "id_pokl",
                                                                      "porad_cis",
                                                                      "dat_trzby",
                                                                      "celk_trzba",
                                                                      "zakl_nepodl_dph",
                                                                      "zakl_dan1",
                                                                      "dan1",
                                                                      "zakl_dan2",
                                                                      "dan2",
                                                                      "zakl_dan3",
                                                                      "dan3",
                                                                      "cest_sluz",
                                                                      "pouzit_zboz1",
                                                                      "pouzit_zboz2",
                                                                      "pouzit_zboz3",
                                                                      "urceno_cerp_zuct",
                                                                      "cerp_zuct",
                                                                      "rezim"}));
    xmlNode* data = plain.child("Data");
    EXPECT_EQ(attribute(data, "celk_trzba"), "-250.00");
    EXPECT_EQ(attribute(data, "cerp_zuct"), "0.00");
    EXPECT_EQ(attribute(data, "rezim"), "0");
    xmlNode* pkp = onlyChild(plain.child("KontrolniKody"), kNs, "pkp");
    EXPECT_EQ(textContent(pkp), "UEtQ");
    // Joined to check three attributes at once: RSA2048, SHA256 and base64.
    EXPECT_EQ(attribute(pkp, "cipher") + attribute(pkp, "digest") + attribute(pkp, "encoding"),
              "RSA2048SHA256base64");
    xmlNode* bkp = onlyChild(plain.child("KontrolniKody"), kNs, "bkp");
    EXPECT_EQ(attribute(bkp, "digest") + attribute(bkp, "encoding"), "SHA1base16");

    // Once set, the optional identifier must come directly after dic_popl, at index 1, not at the
    // end of the list.
    t.Data.dic_poverujiciho = "CZ683555118";
    Written mandated(t);
    const auto names = mandated.attributeNames("Data");
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], "dic_poverujiciho");
}

TEST(EetMessages, AnswerIsReadWithItsParts) {
    const OdpovedType ok = answerOf(
        "<eet:Odpoved><eet:Hlavicka uuid_zpravy=\"u\" bkp=\"B\" dat_prij=\"2021-09-27T10:39:03+02:00\"/>"
        "<eet:Potvrzeni fik=\"F\" test=\"true\"/><eet:Varovani kod_varov=\"5\">první</eet:Varovani>"
        "<eet:Varovani kod_varov=\"1\">druhé</eet:Varovani></eet:Odpoved>");
    ASSERT_TRUE(ok.Potvrzeni);
    EXPECT_EQ(ok.Potvrzeni->fik, "F");
    EXPECT_EQ(ok.Potvrzeni->test, true);
    EXPECT_FALSE(ok.Chyba);
    ASSERT_EQ(ok.Varovani.size(), 2u);
    // Warnings keep the order of the document and are not sorted by code: 5 stays ahead of 1.
    EXPECT_EQ(ok.Varovani[0].kod_varov, 5);
    EXPECT_EQ(ok.Varovani[1].Text, "druhé");
    EXPECT_EQ(ok.Hlavicka.bkp, "B");

    const OdpovedType error =
        answerOf("<eet:Odpoved><eet:Hlavicka dat_odmit=\"2021-09-27T10:39:57+02:00\"/>"
                 "<eet:Chyba kod=\"-1\" test=\"true\">Doč&#x61;sná &amp; chyba</eet:Chyba>"
                 "</eet:Odpoved>");
    ASSERT_TRUE(error.Chyba);
    EXPECT_EQ(error.Chyba->kod, -1);
    // The character reference and the entity must be resolved and the pieces joined into one text:
    // &#x61; becomes a, &amp; becomes &.
    EXPECT_EQ(error.Chyba->Text, "Dočasná & chyba");
    // An attribute missing from the answer stays unset and is no error.
    EXPECT_FALSE(error.Hlavicka.uuid_zpravy);

    // In order: no Odpoved, no Hlavicka, two answers, a date that is none, a code that is no
    // number, a code beyond 32 bits (the limit is 2147483647), two confirmations, and the right
    // names outside the namespace.
    for (const char* bad :
         {"", "<eet:Odpoved/>",
          "<eet:Odpoved><eet:Hlavicka/></eet:Odpoved><eet:Odpoved><eet:Hlavicka/></eet:Odpoved>",
          "<eet:Odpoved><eet:Hlavicka dat_prij=\"včera\"/></eet:Odpoved>",
          "<eet:Odpoved><eet:Hlavicka/><eet:Chyba kod=\"x\"/></eet:Odpoved>",
          "<eet:Odpoved><eet:Hlavicka/><eet:Chyba kod=\"99999999999\"/></eet:Odpoved>",
          "<eet:Odpoved><eet:Hlavicka/><eet:Potvrzeni fik=\"a\"/><eet:Potvrzeni fik=\"b\"/></eet:Odpoved>",
          "<Odpoved><Hlavicka/></Odpoved>"})
        EXPECT_THROW(answerOf(bad), EEETXMLException) << bad;
}

TEST(EetMessages, CzechLocaleChangesNoTextSent) {
    TimeZone prague("Europe/Prague");
    const std::string before = FormatCastka(1234.5) + FormatEETDateTime({2016, 12, 1, 9, 5, 7, 0});
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the text the returned pointer refers to.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "cs_CZ.UTF-8")) GTEST_SKIP() << "no cs_CZ.UTF-8 locale here";
    // C++ streams take the global std::locale while printf follows the C one. Both are switched,
    // so formatting by either way is covered.
    const std::locale previous = std::locale::global(std::locale("cs_CZ.UTF-8"));
    const std::string during = FormatCastka(1234.5) + FormatEETDateTime({2016, 12, 1, 9, 5, 7, 0});
    // Taken while the Czech locale is in force but checked after it is restored. Without it the
    // test would pass even if the switch had no effect.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Setting the global C++ locale may change the C locale too, so the saved C locale goes back
    // last.
    std::locale::global(previous);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(probe, "1,5"); // the locale was really in force
    EXPECT_EQ(during, before);
    EXPECT_EQ(during, "1234.502016-12-01T09:05:07+01:00");
}
