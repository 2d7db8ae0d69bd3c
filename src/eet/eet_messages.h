#pragma once

#include "store/date_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace valmorka {

// An xs:dateTime held as the text that goes on the wire, with the local moment it was made from.
struct EetDateTime {
    LocalDateTime value;
    std::string text;

    // The moment and its EET text (local offset of that moment).
    void set(const LocalDateTime& moment);
    // A text as it came; EEETXMLException unless it is an XML Schema date-time.
    void setText(const std::string& wire);
};

// The request `Trzba` (one sale). Optional members are present when they hold a value.
struct TrzbaHlavickaType {
    std::string uuid_zpravy;
    EetDateTime dat_odesl;
    bool prvni_zaslani = true;
    std::optional<bool> overeni;
};

struct TrzbaDataType {
    std::string dic_popl;
    std::optional<std::string> dic_poverujiciho;
    int32_t id_provoz = 0;
    std::string id_pokl;
    std::string porad_cis;
    EetDateTime dat_trzby;
    std::string celk_trzba; // amounts as their wire text (FormatCastka)
    std::optional<std::string> zakl_nepodl_dph;
    std::optional<std::string> zakl_dan1;
    std::optional<std::string> dan1;
    std::optional<std::string> zakl_dan2;
    std::optional<std::string> dan2;
    std::optional<std::string> zakl_dan3;
    std::optional<std::string> dan3;
    std::optional<std::string> cest_sluz;
    std::optional<std::string> pouzit_zboz1;
    std::optional<std::string> pouzit_zboz2;
    std::optional<std::string> pouzit_zboz3;
    std::optional<std::string> urceno_cerp_zuct;
    std::optional<std::string> cerp_zuct;
    int rezim = 0;
};

// pkp is written with cipher RSA2048, digest SHA256, encoding base64; bkp with digest SHA1, encoding
// base16: single-valued enumerations, so only the texts are held.
struct TrzbaKontrolniKodyType {
    std::string pkp;
    std::string bkp;
};

struct TrzbaType {
    TrzbaHlavickaType Hlavicka;
    TrzbaDataType Data;
    TrzbaKontrolniKodyType KontrolniKody;
};

// The answer `Odpoved`.
struct OdpovedHlavickaType {
    std::optional<std::string> uuid_zpravy;
    std::optional<std::string> bkp;
    std::optional<std::string> dat_prij;
    std::optional<std::string> dat_odmit;
};

struct OdpovedPotvrzeniType {
    std::string fik;
    std::optional<bool> test;
};

struct OdpovedChybaType {
    int32_t kod = 0;
    bool test = false;
    std::string Text;
};

struct OdpovedVarovaniType {
    int32_t kod_varov = 0;
    std::string Text;
};

struct OdpovedType {
    OdpovedHlavickaType Hlavicka;
    std::optional<OdpovedPotvrzeniType> Potvrzeni;
    std::optional<OdpovedChybaType> Chyba;
    std::vector<OdpovedVarovaniType> Varovani;
};

// Interface 4.1 ("http://fs.gov.cz/eet/schema/v4"): no control codes, no VAT items, no mode; the
// taxpayer is named by EIČ and the premises by the registered unit.
struct TrzbaDataV4Type {
    std::string eic_popl;
    std::optional<std::string> eic_poverujiciho;
    std::optional<bool> povereni_vice_popl;
    int32_t id_jednotky = 0;
    std::string id_pokl;
    std::string porad_cis;
    EetDateTime dat_trzby;
    std::string celk_trzba;
    std::optional<std::string> urceno_cerp_zuct;
    std::optional<std::string> cerp_zuct;
};

struct TrzbaV4Type {
    TrzbaHlavickaType Hlavicka;
    TrzbaDataV4Type Data;
};

struct OdpovedV4HlavickaType {
    std::optional<std::string> uuid_zpravy;
    std::optional<std::string> dat_prij;
    std::optional<std::string> dat_odmit;
};

struct OdpovedV4PotvrzeniType {
    std::string pok;
    std::optional<bool> test;
};

struct OdpovedV4Type {
    OdpovedV4HlavickaType Hlavicka;
    std::optional<OdpovedV4PotvrzeniType> Potvrzeni;
    std::optional<OdpovedChybaType> Chyba;
    std::vector<OdpovedVarovaniType> Varovani;
};

// A request or an answer of either interface.
using EetRequest = std::variant<TrzbaType, TrzbaV4Type>;
using EetAnswer = std::variant<OdpovedType, OdpovedV4Type>;

// What both interfaces' messages have alike.
const TrzbaHlavickaType& headerOf(const EetRequest& request);
TrzbaHlavickaType& headerOf(EetRequest& request);
const std::string& receiptNumberOf(const EetRequest& request);
const EetDateTime& saleMomentOf(const EetRequest& request);
const std::string& totalOf(const EetRequest& request);
const std::optional<OdpovedChybaType>& errorOf(const EetAnswer& answer);
const std::vector<OdpovedVarovaniType>& warningsOf(const EetAnswer& answer);
const std::optional<std::string>& answerUuidOf(const EetAnswer& answer);
// FIK or POK; empty when the answer holds no confirmation.
std::string confirmationCodeOf(const EetAnswer& answer);
std::optional<bool> confirmationTestOf(const EetAnswer& answer);

// A blank request: a new message identifier, sent and sold `now`, first sending, `overeni` false and
// present, the twelve optional amounts present (texts filled later), empty control codes.
TrzbaType CreateTrzbaRequest(const LocalDateTime& now);

// The same under interface 4.1: no optional item present.
TrzbaV4Type CreateTrzbaV4Request(const LocalDateTime& now);

// "0.00": two decimals with a point whatever the locale, halves away from zero (on the value as 15
// significant digits show it, so 2.675 gives 2.68). RangeError for a value that is not a number.
std::string FormatCastka(double amount);

// "2016-12-01T09:05:07+01:00": the local moment with the offset of the zone rules in force at that
// moment ("+00:00" where local time is UTC; the service takes no time without an offset).
std::string FormatEETDateTime(const LocalDateTime& moment);

// Minutes from local time to UTC at that local moment (UTC = local + bias): -60 in Central European
// winter, -120 in summer.
int GetTimeZoneBias(const LocalDateTime& moment);

// Seconds since 1970 (UTC) of a local moment, by the zone rules in force at it.
int64_t utcSecondsOf(const LocalDateTime& moment);

// Seconds since 1970 (UTC) of an xs:dateTime text; one without an offset is taken as local time.
// Nothing for a text that is not one.
std::optional<int64_t> utcSecondsOfText(std::string_view xsDateTime);

// A random (version 4) UUID, 36 lower-case characters.
std::string newMessageUuid();

// The wire forms of the schema's amounts and POK (the identifiers are in store/eet_identifiers.h):
// two decimals, no leading zero and no "-0.00", below 100000000 in magnitude; 39 characters.
bool isCastka(std::string_view text);
bool isPok(std::string_view text);
// dat_odesl and dat_trzby of interface 4.1: no fraction and a zone (Z or ±hh:mm).
bool isEetV4DateTime(std::string_view text);

// xs:dateTime: yyyy-mm-ddThh:mm:ss, optional fraction, optional Z or ±hh:mm, fields in range.
bool isXmlSchemaDateTime(std::string_view text);

} // namespace valmorka
