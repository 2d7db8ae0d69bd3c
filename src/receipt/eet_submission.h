#pragma once

#include "receipt/eet_client.h"

#include <memory>
#include <string>
#include <vector>

namespace valmorka {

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
    std::unique_ptr<EetClient> client = std::make_unique<UnavailableEetClient>();
    bool Overeni = false; // verification mode
    bool OFFLine = false; // compute the codes, send nothing
    std::string lRes;     // status label
    std::vector<std::string> mInfo;
    EetCodes labels;  // the settings screen's FIK, BKP and PKP labels
    EetCodes startup; // the start-up screen's copies
};

// "https://" + host + the service path.
std::string eetEndpoint(const std::string& host);

// Registers the receipt being composed with EET, from the settings in force and the receipt's sums.
class EetSubmission {
public:
    EetSubmission(EetState& state, Settings& settings, const DataDir& dataDir, VatSums& vat, Clock& clock,
                  Dialogs& dialogs, WaitWindow& wait);

    EetState& state() { return m_state; }

    // Sets the taxpayer up in the client from the settings in force ("Init Poplatníka"). A certificate
    // that ends within 30 days is announced in an error box; the sale goes on.
    void InitPoplatnikaClick();
    // Registers the account being composed ("Odeslat přímo"): set-up, a receipt number taken from the
    // configuration, the sale from the total (negative for a storno) and the sums of slots 1 to 3, the
    // send, and the codes left in the labels. The waiting window shows meanwhile. OverflowError when
    // the receipt number is used up.
    void OdeslatPrimoClick(bool storno);

private:
    EetState& m_state;
    Settings& m_settings;
    const DataDir& m_dataDir;
    VatSums& m_vat;
    Clock& m_clock;
    Dialogs& m_dialogs;
    WaitWindow& m_wait;
};

} // namespace valmorka
