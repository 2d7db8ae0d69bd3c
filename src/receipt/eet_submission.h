#pragma once

#include "receipt/eet_client.h"
#include "receipt/eet_queue.h"
#include "receipt/eet_registration.h"

#include <memory>
#include <string>
#include <vector>

namespace valmorka {

class BackgroundWork;
class Clock;
class DataDir;
class Dialogs;
class Settings;
class WaitWindow;
struct VatSums;

struct EetCodes {
    std::string FIK;
    std::string BKP;
    std::string PKP;
};

// The EET client of the run and what the checkout keeps of its sends: the hidden switches and status
// fields of the settings screen's EET page, the codes of the last send that the composer prints, and
// the start-up screen's copies of them. Nothing of it is stored.
struct EetState {
    std::unique_ptr<EetClient> client;
    bool Overeni = false; // verification mode
    bool OFFLine = false; // compute the codes, send nothing
    std::string lRes;     // status label
    std::vector<std::string> mInfo;
    EetResult result; // the outcome of the last sale's own send
    EetRegistration registration = EetRegistration::None;
    EetCodes labels;  // the settings screen's FIK, BKP and PKP labels
    EetCodes startup; // the start-up screen's copies
};

// "https://" + host + the service path of the client's interface version.
std::string eetEndpoint(const std::string& host, const EetClient& client);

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

    // Sets the taxpayer up in the client from the settings in force ("Init Poplatníka"). A certificate
    // that ends within 30 days is announced in an error box; the sale goes on.
    void InitPoplatnikaClick();
    // Registers the account being composed ("Odeslat přímo"): set-up, a receipt number taken from the
    // configuration, the sale from the total (negative for a storno) and the sums of slots 1 to 3, the
    // send off the interface thread while the waiting window shows, and the codes left in the labels.
    // A sale that got no FIK is kept in the queue before this returns (so before the receipt is
    // printed); one that got its FIK lets a few waiting sales go again, whose failures do not concern
    // this sale. Nothing is queued in offline or verification mode. OverflowError when the receipt
    // number is used up.
    void OdeslatPrimoClick(bool storno);
    // Sends at most `limit` waiting sales of the service in use again, oldest first, stopping at the
    // first that gets no FIK; sales the service refused outright wait for `includeRefused`. The
    // waiting window shows meanwhile. Nothing happens when EET is not in use or nothing waits.
    EetResendOutcome resendWaitingSales(size_t limit, bool includeRefused = false);

private:
    // On the job's thread: the client is set up already.
    EetResendOutcome resend(size_t limit, bool includeRefused);

    EetState& m_state;
    Settings& m_settings;
    const DataDir& m_dataDir;
    VatSums& m_vat;
    Clock& m_clock;
    Dialogs& m_dialogs;
    WaitWindow& m_wait;
    BackgroundWork& m_work;
    EetQueue m_queue;
};

} // namespace valmorka
