/*
 * Stores unconfirmed EET sales as one record file each in a queue directory, in both interface
 * versions. A version 3 file is named by the sale's BKP and a version 4 file by its message
 * identifier. The two add methods write the sale and its first outcome, list reads all files back
 * in sale order and marks the complete ones, and then recordFailure updates or remove deletes the
 * file a listed sale came from. The V4 read, write and completeness helpers also serve the records
 * of open accounts.
 */
#include "receipt/eet_queue.h"

#include "eet/eet_errors.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/data_dir.h"
#include "store/eet_identifiers.h"
#include "store/record_file.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <tuple>

namespace valmorka {

namespace {

constexpr const char* kSale = "Trzba";
constexpr const char* kState = "Fronta";
constexpr const char* kDirectory = "EETFronta";

// The optional amounts in the order of the message.
std::vector<std::pair<const char*, std::optional<std::string> TrzbaDataType::*>> optionalAmounts() {
    // Pairs each key with its member, so that add and list go through the same table and an amount
    // cannot be written under one name and read under another.
    return {{"zakl_nepodl_dph", &TrzbaDataType::zakl_nepodl_dph},
            {"zakl_dan1", &TrzbaDataType::zakl_dan1},
            {"dan1", &TrzbaDataType::dan1},
            {"zakl_dan2", &TrzbaDataType::zakl_dan2},
            {"dan2", &TrzbaDataType::dan2},
            {"zakl_dan3", &TrzbaDataType::zakl_dan3},
            {"dan3", &TrzbaDataType::dan3},
            {"cest_sluz", &TrzbaDataType::cest_sluz},
            {"pouzit_zboz1", &TrzbaDataType::pouzit_zboz1},
            {"pouzit_zboz2", &TrzbaDataType::pouzit_zboz2},
            {"pouzit_zboz3", &TrzbaDataType::pouzit_zboz3},
            {"urceno_cerp_zuct", &TrzbaDataType::urceno_cerp_zuct},
            {"cerp_zuct", &TrzbaDataType::cerp_zuct}};
}

// Admits hex digits and hyphens only, which covers a BKP and a UUID and keeps path separators and
// dots out of the file name built from the value. Empty text is refused, since it would leave just
// the extension.
bool isFileNameSafe(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

// A value kept with its blanks: the reader strips one pair of enclosing quotes, and no more.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A value holds one line: the Czech sentence and the technical detail after it go in two keys.
constexpr std::string_view kDetailsLine = "\nTechnické podrobnosti: ";

// Splits the error text at kDetailsLine, since a value cannot hold a line break: "A", the
// separator and "B" are stored as "A" under Chyba and "B" under ChybaPodrobnosti. readOutcomeText
// joins them again.
void writeOutcome(RecordDocument& doc, int32_t tries, const TEET_ResultData& result) {
    doc.writeInteger(kState, "Pokusu", tries);
    doc.writeInteger(kState, "KodChyby", result.ErrorCode);
    const std::string& text = result.ChybaPopis;
    const size_t details = text.find(kDetailsLine);
    // Without a separator, details is npos and substr takes the whole text.
    doc.writeText(kState, "Chyba", text.substr(0, details));
    if (details != std::string::npos)
        doc.writeText(kState, "ChybaPodrobnosti", text.substr(details + kDetailsLine.size()));
    else if (doc.value(kState, "ChybaPodrobnosti"))
        doc.writeText(kState, "ChybaPodrobnosti", "");
}

std::string readOutcomeText(const RecordDocument& doc) {
    std::string text = doc.readText(kState, "Chyba", "");
    // Empty details count as none, matching the way writeOutcome blanks them.
    if (auto details = doc.value(kState, "ChybaPodrobnosti"); details && !details->empty())
        text += std::string(kDetailsLine) + *details;
    return text;
}

constexpr const char* kVersionKey = "Verze";

} // namespace

bool QueuedSale::refused() const {
    // For version 4, code 8 does not count as a refusal although it is positive. Zero and negative
    // codes are not refusals in either version.
    if (version == EetVersion::V4) return lastCode > 0 && lastCode != 8;
    return lastCode > 0;
}

EetRequest QueuedSale::message() const {
    if (version == EetVersion::V4) return requestV4;
    return request;
}

// The accessors from here to total pick the request that matches version; the other one holds only
// default values.
const std::string& QueuedSale::receiptNumber() const {
    return version == EetVersion::V4 ? requestV4.Data.porad_cis : request.Data.porad_cis;
}

const std::string& QueuedSale::saleMoment() const {
    return version == EetVersion::V4 ? requestV4.Data.dat_trzby.text : request.Data.dat_trzby.text;
}

const std::string& QueuedSale::total() const {
    return version == EetVersion::V4 ? requestV4.Data.celk_trzba : request.Data.celk_trzba;
}

// An optional field that has no value gets no key, so that readV4Data can tell an absent amount
// from one that was given.
void writeV4Data(RecordDocument& doc, const char* section, const TrzbaDataV4Type& d) {
    doc.writeText(section, "eic_popl", d.eic_popl);
    if (d.eic_poverujiciho) doc.writeText(section, "eic_poverujiciho", *d.eic_poverujiciho);
    if (d.povereni_vice_popl)
        doc.writeText(section, "povereni_vice_popl", *d.povereni_vice_popl ? "true" : "false");
    doc.writeInteger(section, "id_jednotky", d.id_jednotky);
    // The register and receipt identifiers may begin or end with blanks, which must come back
    // unchanged because the sale is sent again with the same data.
    doc.writeText(section, "id_pokl", quoted(d.id_pokl));
    doc.writeText(section, "porad_cis", quoted(d.porad_cis));
    doc.writeText(section, "dat_trzby", d.dat_trzby.text);
    doc.writeText(section, "celk_trzba", d.celk_trzba);
    if (d.urceno_cerp_zuct) doc.writeText(section, "urceno_cerp_zuct", *d.urceno_cerp_zuct);
    if (d.cerp_zuct) doc.writeText(section, "cerp_zuct", *d.cerp_zuct);
}

// Missing required fields become empty text or 0 instead of raising an error; callers find them
// out with isCompleteV4Data.
TrzbaDataV4Type readV4Data(const RecordReader& doc, const char* section) {
    TrzbaDataV4Type d;
    d.eic_popl = doc.readText(section, "eic_popl", "");
    if (auto v = doc.value(section, "eic_poverujiciho")) d.eic_poverujiciho = *v;
    // Only the exact text "true" counts as true; any other value present gives false, and a
    // missing key leaves the field unset.
    if (auto v = doc.value(section, "povereni_vice_popl")) d.povereni_vice_popl = *v == "true";
    d.id_jednotky = doc.readInteger(section, "id_jednotky", 0);
    d.id_pokl = doc.readText(section, "id_pokl", "");
    d.porad_cis = doc.readText(section, "porad_cis", "");
    d.dat_trzby.text = doc.readText(section, "dat_trzby", "");
    d.celk_trzba = doc.readText(section, "celk_trzba", "");
    if (auto v = doc.value(section, "urceno_cerp_zuct")) d.urceno_cerp_zuct = *v;
    if (auto v = doc.value(section, "cerp_zuct")) d.cerp_zuct = *v;
    return d;
}

bool isCompleteV4Data(const TrzbaDataV4Type& d) {
    // An absent optional amount is acceptable, but one that is present must have the format of an
    // amount.
    const auto amount = [](const std::optional<std::string>& a) { return !a || isCastka(*a); };
    return isEic(d.eic_popl) && (!d.eic_poverujiciho || isEic(*d.eic_poverujiciho)) &&
           isUnitId(d.id_jednotky) && isRegisterId(d.id_pokl) && isReceiptNumber(d.porad_cis) &&
           isEetV4DateTime(d.dat_trzby.text) && isCastka(d.celk_trzba) && amount(d.urceno_cerp_zuct) &&
           amount(d.cerp_zuct);
}

EetQueue::EetQueue(const DataDir& dataDir) : m_dataDir(dataDir) {}

std::filesystem::path EetQueue::directory() const {
    return m_dataDir.file(kDirectory);
}

// The BKP names the file, so adding the same sale twice edits one file rather than queuing it
// twice. The name is checked before the directory is created, and a sale without a usable BKP
// leaves nothing on disk.
void EetQueue::add(const TrzbaType& request, const std::string& url, const TEET_ResultData& result) const {
    const std::string& bkp = request.KontrolniKody.bkp;
    if (!isFileNameSafe(bkp)) throw EEETXMLException("Tržbu bez BKP nelze uložit do fronty EET.");
    if (!VytvoritAdresar(directory())) throw WriteError(directory().string());
    const TrzbaDataType& d = request.Data;
    RecordFile(directory() / (bkp + ".dat")).edit([&](RecordDocument& doc) {
        doc.writeText(kSale, "dic_popl", d.dic_popl);
        if (d.dic_poverujiciho) doc.writeText(kSale, "dic_poverujiciho", *d.dic_poverujiciho);
        doc.writeInteger(kSale, "id_provoz", d.id_provoz);
        doc.writeText(kSale, "id_pokl", d.id_pokl);
        doc.writeText(kSale, "porad_cis", d.porad_cis);
        doc.writeText(kSale, "dat_trzby", d.dat_trzby.text);
        doc.writeText(kSale, "celk_trzba", d.celk_trzba);
        for (const auto& [name, member] : optionalAmounts()) {
            if (d.*member) doc.writeText(kSale, name, *(d.*member));
        }
        doc.writeInteger(kSale, "rezim", d.rezim);
        doc.writeText(kSale, "pkp", request.KontrolniKody.pkp);
        doc.writeText(kSale, "bkp", bkp);
        doc.writeText(kState, "Sluzba", url);
        // Counts one try, because the result passed in comes from a sending that has already taken
        // place.
        writeOutcome(doc, 1, result);
    });
}

// Computes the path only; the identifier is checked in add, not here.
std::filesystem::path EetQueue::fileOf(const TrzbaV4Type& request) const {
    return directory() / (request.Hlavicka.uuid_zpravy + ".dat");
}

// Here the caller gives the number of tries, since a sale may be queued before its first sending.
// With a commit the file becomes part of it, while the directory is created right away. The
// returned path lets the caller refer to the file later.
std::filesystem::path EetQueue::add(const TrzbaV4Type& request, const std::string& url, int32_t tries,
                                    const TEET_ResultData& result, FileCommit* commit) const {
    if (!isFileNameSafe(request.Hlavicka.uuid_zpravy))
        throw EEETXMLException("Tržbu bez identifikátoru zprávy nelze uložit do fronty EET.");
    if (!VytvoritAdresar(directory())) throw WriteError(directory().string());
    const std::filesystem::path file = fileOf(request);
    RecordFile(file).edit(
        [&](RecordDocument& doc) {
            writeV4Data(doc, kSale, request.Data);
            doc.writeInteger(kState, kVersionKey, 4);
            doc.writeText(kState, "Sluzba", url);
            writeOutcome(doc, tries, result);
        },
        commit);
    return file;
}

// Reads every record, including damaged ones: these are returned with complete false rather than
// dropped, which leaves the decision about them to the caller.
std::vector<QueuedSale> EetQueue::list() const {
    std::vector<QueuedSale> sales;
    for (const std::string& base : listFileBases(directory(), ".dat")) {
        QueuedSale s;
        s.file = directory() / (base + ".dat");
        const RecordDocument doc = RecordFile(s.file).load();
        // Version 3 files carry no version key, so a missing key means 3.
        if (doc.readInteger(kState, kVersionKey, 3) == 4) {
            s.version = EetVersion::V4;
            // Only the sale's data is restored. The message identifier survives just as the file
            // name and is not put back in Hlavicka.
            s.requestV4.Data = readV4Data(doc, kSale);
            s.url = doc.readText(kState, "Sluzba", "");
            s.tries = doc.readInteger(kState, "Pokusu", 0);
            s.lastCode = doc.readInteger(kState, "KodChyby", 0);
            s.lastError = readOutcomeText(doc);
            s.complete = isCompleteV4Data(s.requestV4.Data) && !s.url.empty();
            sales.push_back(std::move(s));
            continue;
        }
        TrzbaDataType& d = s.request.Data;
        d.dic_popl = doc.readText(kSale, "dic_popl", "");
        if (auto v = doc.value(kSale, "dic_poverujiciho")) d.dic_poverujiciho = *v;
        d.id_provoz = doc.readInteger(kSale, "id_provoz", 0);
        d.id_pokl = doc.readText(kSale, "id_pokl", "");
        d.porad_cis = doc.readText(kSale, "porad_cis", "");
        d.dat_trzby.text = doc.readText(kSale, "dat_trzby", "");
        d.celk_trzba = doc.readText(kSale, "celk_trzba", "");
        for (const auto& [name, member] : optionalAmounts()) {
            // A missing key leaves the amount unset, as it was when the sale was added.
            if (auto v = doc.value(kSale, name)) d.*member = *v;
        }
        d.rezim = doc.readInteger(kSale, "rezim", 0);
        s.request.KontrolniKody.pkp = doc.readText(kSale, "pkp", "");
        s.request.KontrolniKody.bkp = doc.readText(kSale, "bkp", "");
        s.url = doc.readText(kState, "Sluzba", "");
        s.tries = doc.readInteger(kState, "Pokusu", 0);
        s.lastCode = doc.readInteger(kState, "KodChyby", 0);
        s.lastError = readOutcomeText(doc);
        // The control codes are part of the test because a version 3 sale is sent again with its
        // original PKP and BKP; the queue keeps them and does not compute them anew.
        s.complete = !d.dic_popl.empty() && d.id_provoz != 0 && !d.id_pokl.empty() && !d.porad_cis.empty() &&
                     isXmlSchemaDateTime(d.dat_trzby.text) && !d.celk_trzba.empty() &&
                     s.request.KontrolniKody.pkp.size() == 344 &&
                     isFileNameSafe(s.request.KontrolniKody.bkp) && !s.url.empty();
        sales.push_back(std::move(s));
    }
    // By the moment of the sale, then by receipt number (sales of the same second).
    const auto key = [](const QueuedSale& s) {
        const std::string& number = s.receiptNumber();
        // At most 18 digits are taken as a number, which fits a 64-bit integer, so stoll cannot
        // overflow. The test for digits also keeps it from throwing on other text.
        const bool numeric =
            !number.empty() && number.size() < 19 &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Within one second "9" comes before "10", which comparing text would reverse. Numbers
        // that are not plain digits get INT64_MAX and follow the numeric ones in text order. The
        // text also settles equal values such as "07" and "7". A moment that cannot be parsed
        // counts as 0.
        return std::make_tuple(utcSecondsOfText(s.saleMoment()).value_or(0),
                               numeric ? std::stoll(number) : INT64_MAX, number);
    };
    // A stable sort keeps sales with equal keys in the order in which their files were listed.
    std::stable_sort(sales.begin(), sales.end(),
                     [&key](const QueuedSale& a, const QueuedSale& b) { return key(a) < key(b); });
    return sales;
}

void EetQueue::recordFailure(const QueuedSale& sale, const TEET_ResultData& result) const {
    // The count continues from the listed value, not from the file: a sale listed with 1 try is
    // written with 2. A sale must therefore be listed again before another failure is recorded, or
    // the count stays at 2.
    RecordFile(sale.file).edit([&](RecordDocument& doc) { writeOutcome(doc, sale.tries + 1, result); });
}

void EetQueue::remove(const QueuedSale& sale, FileCommit* commit) const {
    // Within a commit the deletion is left to it, so the file goes together with the commit's
    // other changes. Without one the file is deleted at once, and a failure is thrown with the
    // system's error code.
    if (commit) {
        commit->remove(sale.file);
        return;
    }
    if (!removeFileDurably(sale.file)) throw WriteError(sale.file.string(), errno);
}

} // namespace valmorka
