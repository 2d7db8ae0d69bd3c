#pragma once

#include "receipt/escpos.h"

#include <string>

namespace valmorka {

// How long a printer may keep the till waiting.
struct EscPosTimeouts {
    int connectMs = 3000; // the name lookup and the connection
    int statusMs = 1000;  // the answer to one status request
    int stallMs = 3000;   // a write, or the answer after the last byte, that makes no progress
};

// Sends one job to a printer on the network or to a device file (also a FIFO or a plain file). Where
// the printer can answer (on the network always; a device file that can be read), its status is asked
// first, and a printer that cannot print gets nothing; after the job its answer to one more request
// shows that it has taken every byte. A printer on the network that does not answer at all is a
// failure; a device file that does not answer is written to without asking. Raises InOutError with the
// reason in Czech; nothing waits longer than the time-outs allow.
void sendEscPos(const EscPosTarget& target, const std::string& job, const EscPosTimeouts& timeouts = {});

} // namespace valmorka
