#pragma once

#include "receipt/eet_client.h"

#include <memory>
#include <string>
#include <vector>

namespace valmorka {

class System;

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

// Sets the taxpayer up in the client from the settings in force ("Init Poplatníka"). A certificate that
// ends within 30 days is announced in an error box; the sale goes on.
void InitPoplatnikaClick(System& system);
// Registers the account being composed ("Odeslat přímo"): set-up, a receipt number taken from the
// configuration, the sale from the total and the sums of slots 1 to 3, the send, and the codes left
// in the labels. The waiting window shows meanwhile. OverflowError when the receipt number is used up.
void OdeslatPrimoClick(System& system);

} // namespace valmorka
