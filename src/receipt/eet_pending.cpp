/*
 * Keeps one record file per account for a registered sale whose checkout has not closed. The
 * sale's data goes to one section through the V4 helpers shared with the queue, and its state goes
 * to another. A record is written with the sale, read back by find, completed by
 * recordConfirmation when the POK arrives later, and removed together with the account's closing.
 */
#include "receipt/eet_pending.h"

#include "receipt/eet_queue.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/data_dir.h"
#include "store/record_file.h"

#include <fstream>
#include <iterator>

namespace valmorka {

namespace {

constexpr const char* kSale = "Trzba";
constexpr const char* kState = "Stav";

// Fills from the last digit backwards, four bits at a time, and keeps leading zeros: 255 becomes
// "00000000000000ff". fromHex relies on this fixed length.
std::string hex(uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<size_t>(i)] = digits[value & 0xf];
    return out;
}

// Accepts exactly what hex writes, 16 lowercase digits. Anything else gives nothing, so a damaged
// fingerprint is not mistaken for the valid value 0.
std::optional<uint64_t> fromHex(const std::string& text) {
    if (text.size() != 16) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    return value;
}

// Compares the sale itself and leaves the message identifier out, because sending a sale again
// uses a new one.
bool sameData(const TrzbaDataV4Type& a, const TrzbaDataV4Type& b) {
    return a.eic_popl == b.eic_popl && a.id_jednotky == b.id_jednotky && a.id_pokl == b.id_pokl &&
           a.porad_cis == b.porad_cis && a.dat_trzby.text == b.dat_trzby.text && a.celk_trzba == b.celk_trzba;
}

} // namespace

uint64_t accountFingerprint(const std::filesystem::path& accountFile) {
    const auto bytes = readWholeFile(accountFile);
    if (!bytes) return 0;
    uint64_t hash = 14695981039346656037ull;
    for (const char c : *bytes) {
        // Without the cast a byte of 0x80 or more could be sign-extended where char is signed and
        // alter the upper bits of the hash, giving different fingerprints per platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

EetPendingSales::EetPendingSales(const DataDir& dataDir) : m_dataDir(dataDir) {}

std::filesystem::path EetPendingSales::file(const std::string& account) const {
    return m_dataDir.file("EETUcet" + account + ".dat");
}

std::optional<EetPendingSale> EetPendingSales::find(const std::string& account) const {
    const auto doc = RecordFile(file(account)).loadExisting();
    if (!doc) return std::nullopt;
    EetPendingSale s;
    s.account = account;
    s.storno = doc->readBool(kState, "Storno", false);
    const auto fingerprint = fromHex(doc->readText(kState, "Ucet", ""));
    s.url = doc->readText(kState, "Sluzba", "");
    s.queueFile = doc->readText(kState, "Fronta", "");
    s.pok = doc->readText(kState, "POK", "");
    s.test = doc->readBool(kState, "Test", false);
    s.request.Data = readV4Data(*doc, kSale);
    s.request.Hlavicka.uuid_zpravy = doc->readText(kState, "uuid_zpravy", "");
    // A record with an unreadable fingerprint or incomplete sale data counts as no record at all;
    // the other fields may be missing and take their defaults.
    if (!fingerprint || !isCompleteV4Data(s.request.Data)) return std::nullopt;
    s.fingerprint = *fingerprint;
    return s;
}

// Passes the commit on to the record file, so the record can be part of the same commit as the
// queued sale; a null commit writes it on its own.
void EetPendingSales::write(const EetPendingSale& s, FileCommit* commit) const {
    RecordFile(file(s.account))
        .edit(
            [&](RecordDocument& doc) {
                writeV4Data(doc, kSale, s.request.Data);
                doc.writeBool(kState, "Storno", s.storno);
                doc.writeText(kState, "Ucet", hex(s.fingerprint));
                doc.writeText(kState, "Sluzba", s.url);
                doc.writeText(kState, "Fronta", s.queueFile);
                doc.writeText(kState, "uuid_zpravy", s.request.Hlavicka.uuid_zpravy);
                doc.writeText(kState, "POK", s.pok);
                doc.writeBool(kState, "Test", s.test);
            },
            commit);
}

void EetPendingSales::remove(const std::string& account, FileCommit& commit) const {
    commit.remove(file(account));
}

void EetPendingSales::recordConfirmation(const TrzbaDataV4Type& data, const std::string& pok,
                                         bool test) const {
    for (const char* account : {"1", "2", "3"}) {
        auto sale = find(account);
        // A sale already confirmed is skipped, so a later confirmation does not replace its first
        // POK.
        if (!sale || sale->confirmed() || !sameData(sale->request.Data, data)) continue;
        sale->pok = pok;
        sale->test = test;
        write(*sale);
    }
}

} // namespace valmorka
