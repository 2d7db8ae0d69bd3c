/*
 * Writes a till's sales, closings and EET results as one-line JSON records into its outbox. Each
 * adding method draws a new record id, starts the object with the shared header, appends its own
 * members and hands the finished line to the outbox together with the caller's commit. The helpers
 * before them fix how ids, moments, amounts and strings look in the text, and the last function
 * words the count of waiting records for display.
 */
#include "store/central_outbox.h"

#include "store/data_dir.h"
#include "store/decimal.h"
#include "store/encoding.h"
#include "store/text.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace valmorka {

std::string newRecordId() {
    std::random_device random;
    std::string id;
    // Room for eight digits and the closing zero. The padding in %08x keeps leading zeros (0x2a
    // becomes "0000002a"), so four parts make 32 characters whatever the values.
    char part[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        id += part;
    }
    return id;
}

std::string isoMoment(const LocalDateTime& moment) {
    // Local time minus UTC for the same moment, in seconds. The sign is printed apart and the
    // digits come from the absolute value: -12600 is 210 minutes, so "-03:30".
    const int64_t offset = localSeconds(moment) - utcSecondsOfLocal(moment);
    const int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", moment.year, moment.month,
                  moment.day, moment.hour, moment.minute, moment.second, offset < 0 ? '-' : '+',
                  static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return text;
}

std::string decimalText(Amount amount) {
    const int64_t raw = amount.raw();
    // Negating the lowest int64_t would overflow, so one is added before the negation and given
    // back in unsigned arithmetic: -5 goes through 4 to 5. The sign is printed separately because
    // a whole part of 0 could not carry it.
    const uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%04llu", raw < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / Amount::kScale),
                  static_cast<unsigned long long>(magnitude % Amount::kScale));
    return text;
}

std::string jsonString(std::string_view text) {
    // Texts of the till are UTF-8; a hand-edited file may hold Windows-1250 bytes that were read as
    // they are.
    const std::string utf8 = isValidUtf8(text) ? std::string(text) : cp1250ToUtf8(text);
    std::string out = "\"";
    for (const char ch : utf8) {
        // Compared as unsigned, so that the bytes of a multi-byte UTF-8 character, all 0x80 or
        // more, pass through unchanged; as negative chars they would fall under the control
        // character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c == 0) break; // PostgreSQL's text cannot hold it
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

namespace {

// Builds one JSON object, member after member.
class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value) { return raw(key, jsonString(value)); }
    JsonObject& amount(std::string_view key, Amount value) {
        return raw(key, jsonString(decimalText(value)));
    }
    JsonObject& number(std::string_view key, int64_t value) { return raw(key, std::to_string(value)); }
    JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    JsonObject& moment(std::string_view key, const LocalDateTime& value) {
        return raw(key, jsonString(isoMoment(value)));
    }
    // All other members come through here. `json` goes in as it stands, so it must already be a
    // complete JSON value; only the key is escaped. An empty m_text marks the first member, which
    // opens the brace instead of adding a comma.
    JsonObject& raw(std::string_view key, std::string_view json) {
        m_text += m_text.empty() ? "{" : ",";
        m_text += jsonString(key);
        m_text += ':';
        m_text += json;
        return *this;
    }
    // The closing brace goes on a copy, so members can still be added afterwards.
    std::string str() const { return m_text.empty() ? "{}" : m_text + "}"; }

private:
    std::string m_text;
};

JsonObject header(const char* kind, const std::string& tillId, const std::string& id) {
    JsonObject o;
    o.text("kind", kind).text("till", tillId).text("id", id).number("format", 1);
    return o;
}

} // namespace

CentralOutbox::CentralOutbox(const DataDir& dataDir, std::string tillId)
    : m_outbox(dataDir, kDirectory), m_tillId(std::move(tillId)) {}

std::string CentralOutbox::addSale(const CentralSale& sale, FileCommit& commit) const {
    const std::string id = newRecordId();
    JsonObject o = header("sale", m_tillId, id);
    o.text("receipt", sale.receipt)
        .text("account", sale.account)
        .boolean("storno", sale.storno)
        .moment("moment", sale.moment)
        .amount("total", sale.total)
        .text("currency", sale.currency)
        .text("payment", sale.payment)
        .text("eet_version", sale.eet.version)
        .text("eet_status", sale.eet.status.empty() ? "none" : sale.eet.status)
        .text("fik", sale.eet.fik)
        .text("bkp", sale.eet.bkp)
        .text("pkp", sale.eet.pkp)
        .text("pok", sale.eet.pok);
    // The array is joined by hand and stays "[]" for a sale without items. Lines are numbered from
    // 1 in the order of the vector, and since the number is raised before the comma test, the
    // comma comes from the second item on.
    std::string items = "[";
    int64_t line = 0;
    for (const CentralSaleItem& item : sale.items) {
        JsonObject i;
        i.number("line", ++line)
            .text("code", item.code)
            .text("name", item.name)
            .amount("quantity", item.quantity)
            .amount("unit_price", item.unitPrice)
            .amount("amount", item.amount)
            .number("vat_slot", item.vatSlot)
            .raw("vat_rate", item.vatRate.empty() ? "null" : jsonString(item.vatRate))
            .amount("vat", item.vat);
        if (line > 1) items += ",";
        items += i.str();
    }
    o.raw("items", items + "]");
    // Line breaks inside texts are escaped by jsonString, so this newline is the only one and ends
    // the record.
    m_outbox.add(o.str() + "\n", &commit);
    return id;
}

std::string CentralOutbox::addClosing(const CentralClosing& closing, FileCommit& commit) const {
    const std::string id = newRecordId();
    JsonObject o = header("closing", m_tillId, id);
    o.moment("moment", closing.moment);
    // The member is written in either case, with null for a first closing, so the record keeps the
    // same shape.
    if (closing.previous)
        o.moment("previous", *closing.previous);
    else
        o.raw("previous", "null");
    o.number("receipts", closing.receipts).number("items", closing.items).amount("total", closing.total);
    std::string vat = "[";
    // Rates and VAT sums are matched by index. Every slot is written, numbered from 1, even one
    // without a rate.
    for (size_t r = 0; r < closing.vat.size(); ++r) {
        JsonObject v;
        v.number("slot", static_cast<int64_t>(r + 1))
            .raw("rate", closing.vatRates[r].empty() ? "null" : jsonString(closing.vatRates[r]))
            .amount("vat", closing.vat[r]);
        if (r > 0) vat += ",";
        vat += v.str();
    }
    o.raw("vat", vat + "]");
    m_outbox.add(o.str() + "\n", &commit);
    return id;
}

std::string CentralOutbox::addEetResult(const CentralEetResult& result, FileCommit& commit) const {
    const std::string id = newRecordId();
    JsonObject o = header("eet", m_tillId, id);
    // The sale's moment and total are texts already and are not formatted again; only the moment
    // of the result goes through isoMoment.
    o.text("receipt", result.receipt)
        .text("sale_moment", result.saleMoment)
        .text("total", result.total)
        .text("eet_version", result.version)
        .text("status", result.status)
        .text("fik", result.fik)
        .text("bkp", result.bkp)
        .text("pkp", result.pkp)
        .text("pok", result.pok)
        .moment("moment", result.moment);
    m_outbox.add(o.str() + "\n", &commit);
    return id;
}

std::string centralWaitingText(size_t waiting) {
    if (waiting == 0) return {};
    // Czech has separate forms for 1, for 2 to 4, and for 5 and more: 3 gives "Centrála: 3 záznamy
    // čekají". Zero has already returned.
    const char* word = waiting == 1 ? " záznam čeká" : (waiting <= 4 ? " záznamy čekají" : " záznamů čeká");
    return "Centrála: " + std::to_string(waiting) + word;
}

} // namespace valmorka
