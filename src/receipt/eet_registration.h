#pragma once

namespace valmorka {

// What became of a sale's registration with EET. Once it is Confirmed or Queued, its receipt number is
// spent and the sale exists for the service: registering the same goods again would count them twice.
enum class EetRegistration {
    None,      // EET not in use, offline or verification mode, settings incomplete, or the send stopped
    Confirmed, // its FIK came back
    Queued,    // no FIK: it waits in the queue to be sent again
};

} // namespace valmorka
