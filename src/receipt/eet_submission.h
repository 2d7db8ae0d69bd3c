#pragma once

#include "receipt/eet_client.h"
#include "receipt/eet_pending.h"
#include "receipt/eet_queue.h"
#include "receipt/eet_registration.h"
#include "store/errors.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class BackgroundWork;
class Clock;
class DataDir;
class Dialogs;
class FileCommit;
class Settings;
class WaitWindow;
struct Deployment;
struct VatSums;

struct EetCodes {
    std::string FIK;
    std::string BKP;
    std::string PKP;
    std::string POK{}; // EET 2.0
};

// The EET client of the run and what the checkout keeps of its sends: the hidden switches and status
// fields of the settings screen's EET page, the codes of the last send that the composer prints, and
// the start-up screen's copies of them. Nothing of it is stored.
struct EetState {
    std::unique_ptr<EetClient> client;  // version 3
    std::unique_ptr<EetClient> client2; // EET 2.0 (interface 4.1)
    bool Overeni = false;               // verification mode
    bool OFFLine = false;               // compute the codes, send nothing
    std::string lRes;                   // status label
    std::vector<std::string> mInfo;
    EetResult result; // the outcome of the last sale's own send
    EetRegistration registration = EetRegistration::None;
    EetCodes labels;  // the settings screen's FIK, BKP and PKP labels
    EetCodes startup; // the start-up screen's copies
    // The last sale under EET 2.0: its receipt's lines when no POK came (kept, verification, refused).
    std::vector<std::string> note;

    EetClient* clientFor(EetVersion version) const {
        return version == EetVersion::V4 ? client2.get() : client.get();
    }
};

// "https://" + host + the service path of the client's interface version.
std::string eetEndpoint(const std::string& host, const EetClient& client);

// The certificates a confirmation's signer must chain to: Cert\trusted_CA_prod.der and its root
// under version 3, the deployment's files under 4.1.
struct EetCertificateFiles {
    std::filesystem::path trusted;
    std::filesystem::path root;
};
EetCertificateFiles eetCertificateFiles(EetVersion version, const DataDir& dataDir,
                                        const Deployment& deployment);

// The checkout of an account whose sale is registered, but the account changed since, or a storno was
// registered and it is paid now: paying it as a new sale would register the goods twice.
class EetPendingSaleConflict : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EEETPendingSale"; }
};

// The till's warning while a sale has waited for its confirmation longer than this.
inline constexpr int64_t kEetOverdueSeconds = 24 * 3600;
inline constexpr const char* kEetOverdueWarning =
    "Pozor: tržba čeká na odeslání do EET déle než 24 hodin. Zkontrolujte připojení k internetu; tržby je "
    "nutné odeslat nejpozději do 48 hodin od prodeje.";
// The same on the till, where it has two short lines.
inline constexpr const char* kEetOverdueTill =
    "Pozor: tržby čekají na odeslání do EET déle než 24 hodin. Zkontrolujte internet: odeslat je nutné do "
    "48 hodin.";

// The lines an EET 2.0 receipt carries when its sale is kept to be sent later; short enough for a
// receipt of 32 characters.
inline const std::vector<std::string> kEetWillBeSent{"Tržba je zaznamenána a do EET",
                                                     "bude odeslána dodatečně."};

// What a round of sending waiting sales again did.
struct EetResendOutcome {
    size_t confirmed = 0; // got their FIK and left the queue
    size_t failed = 0;    // tried, no FIK (the round stops at the first)
    size_t waiting = 0;   // still in the queue afterwards
};

// Registers the receipt being composed with EET, from the settings in force and the receipt's sums,
// and sends the sales that got no FIK again later.
class EetSubmission {
public:
    // Sales sent again after a checkout whose own sale got its FIK, and at start-up.
    static constexpr size_t kResendsPerCheckout = 3;
    static constexpr size_t kResendsAtStartup = 20;

    EetSubmission(EetState& state, Settings& settings, const DataDir& dataDir, VatSums& vat, Clock& clock,
                  Dialogs& dialogs, WaitWindow& wait, BackgroundWork& work);

    EetState& state() { return m_state; }
    const EetQueue& queue() const { return m_queue; }

    // Sets the taxpayer up in the client from the settings in force ("Init Poplatníka"), for the
    // interface in use (version 3 when none is). A certificate that ends within 30 days is announced in
    // an error box; the sale goes on.
    void InitPoplatnikaClick();
    void InitPoplatnikaClick(EetVersion version);
    // Registers the account being composed under version 3 ("Odeslat přímo"): set-up, a receipt number taken
    // from the configuration, the sale from the total (negative for a storno) and the sums of slots 1 to 3,
    // the send off the interface thread while the waiting window shows, and the codes left in the labels. A
    // sale that got no FIK is kept in the queue before this returns (so before the receipt is printed); one
    // that got its FIK lets a few waiting sales go again, whose failures do not concern this sale. Nothing is
    // queued in offline or verification mode. OverflowError when the receipt number is used up.
    void OdeslatPrimoClick(bool storno);
    // The same under EET 2.0 for the sale of `account` (its number and file; none for a sale of no
    // account) whose customer pays `total` (negative for a storno): the sale is kept in the queue, and
    // as the account's registered sale, in one commit before it is first sent; the kept sale of the
    // account, if its checkout never closed, is taken again instead of a new one (no new number, no new
    // moment, no second sale). EetPendingSaleConflict, shown first, when that sale cannot be this one.
    void registerV4(const std::string& account, const std::filesystem::path& accountFile, bool storno,
                    double total);
    // Sends at most `limit` waiting sales of the service in use again, oldest first, stopping at the
    // first that gets no FIK; sales the service refused outright wait for `includeRefused`. The
    // waiting window shows meanwhile. Nothing happens when EET is not in use or nothing waits.
    EetResendOutcome resendWaitingSales(size_t limit, bool includeRefused = false);
    // UTC seconds of the oldest waiting sale's moment; nothing when none waits.
    std::optional<int64_t> oldestWaitingSale() const;
    const EetPendingSales& pending() const { return m_pending; }
    // The signed message that a send of a sale of `total` would carry now under `version`, nothing
    // sent and no number taken (the next number shown); nothing when the settings are incomplete,
    // the reason in the information field.
    std::optional<std::string> signedRequest(EetVersion version, double total, bool verification);

private:
    // On the job's thread: the client is set up already.
    EetResendOutcome resend(EetVersion version, size_t limit, bool includeRefused);
    void takeAgain(const EetPendingSale& pending);
    // A waiting sale's confirmation as the central database keeps it, within `commit`.
    void recordConfirmationForCentre(const QueuedSale& sale, const EetResult& r, FileCommit& commit);
    void confirmKept(const std::filesystem::path& queueFile, const std::string& account, const EetResult& r);

    EetState& m_state;
    Settings& m_settings;
    const DataDir& m_dataDir;
    VatSums& m_vat;
    Clock& m_clock;
    Dialogs& m_dialogs;
    WaitWindow& m_wait;
    BackgroundWork& m_work;
    EetQueue m_queue;
    EetPendingSales m_pending;
    std::string m_toldWarnings;
};

} // namespace valmorka
