#include "receipt/eet_queue.h"

#include "eet/eet_errors.h"
#include "store/data_dir.h"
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

bool isFileNameSafe(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

void writeOutcome(RecordDocument& doc, int32_t tries, const TEET_ResultData& result) {
    doc.writeInteger(kState, "Pokusu", tries);
    doc.writeInteger(kState, "KodChyby", result.ErrorCode);
    doc.writeText(kState, "Chyba", result.ChybaPopis);
}

} // namespace

EetQueue::EetQueue(const DataDir& dataDir) : m_dataDir(dataDir) {}

std::filesystem::path EetQueue::directory() const {
    return m_dataDir.file(kDirectory);
}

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
        writeOutcome(doc, 1, result);
    });
}

std::vector<QueuedSale> EetQueue::list() const {
    std::vector<QueuedSale> sales;
    for (const std::string& base : listFileBases(directory(), ".dat")) {
        QueuedSale s;
        s.file = directory() / (base + ".dat");
        const RecordDocument doc = RecordFile(s.file).load();
        TrzbaDataType& d = s.request.Data;
        d.dic_popl = doc.readText(kSale, "dic_popl", "");
        if (auto v = doc.value(kSale, "dic_poverujiciho")) d.dic_poverujiciho = *v;
        d.id_provoz = doc.readInteger(kSale, "id_provoz", 0);
        d.id_pokl = doc.readText(kSale, "id_pokl", "");
        d.porad_cis = doc.readText(kSale, "porad_cis", "");
        d.dat_trzby.text = doc.readText(kSale, "dat_trzby", "");
        d.celk_trzba = doc.readText(kSale, "celk_trzba", "");
        for (const auto& [name, member] : optionalAmounts()) {
            if (auto v = doc.value(kSale, name)) d.*member = *v;
        }
        d.rezim = doc.readInteger(kSale, "rezim", 0);
        s.request.KontrolniKody.pkp = doc.readText(kSale, "pkp", "");
        s.request.KontrolniKody.bkp = doc.readText(kSale, "bkp", "");
        s.url = doc.readText(kState, "Sluzba", "");
        s.tries = doc.readInteger(kState, "Pokusu", 0);
        s.lastCode = doc.readInteger(kState, "KodChyby", 0);
        s.lastError = doc.readText(kState, "Chyba", "");
        s.complete = !d.dic_popl.empty() && d.id_provoz != 0 && !d.id_pokl.empty() && !d.porad_cis.empty() &&
                     isXmlSchemaDateTime(d.dat_trzby.text) && !d.celk_trzba.empty() &&
                     s.request.KontrolniKody.pkp.size() == 344 &&
                     isFileNameSafe(s.request.KontrolniKody.bkp) && !s.url.empty();
        sales.push_back(std::move(s));
    }
    // By the moment of the sale, then by receipt number (sales of the same second).
    const auto key = [](const QueuedSale& s) {
        const std::string& number = s.request.Data.porad_cis;
        const bool numeric =
            !number.empty() && number.size() < 19 &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        return std::make_tuple(utcSecondsOfText(s.request.Data.dat_trzby.text).value_or(0),
                               numeric ? std::stoll(number) : INT64_MAX, number);
    };
    std::stable_sort(sales.begin(), sales.end(),
                     [&key](const QueuedSale& a, const QueuedSale& b) { return key(a) < key(b); });
    return sales;
}

void EetQueue::recordFailure(const QueuedSale& sale, const TEET_ResultData& result) const {
    RecordFile(sale.file).edit([&](RecordDocument& doc) { writeOutcome(doc, sale.tries + 1, result); });
}

void EetQueue::remove(const QueuedSale& sale) const {
    std::error_code ec;
    std::filesystem::remove(sale.file, ec);
    if (ec) throw WriteError(sale.file.string());
}

} // namespace valmorka
