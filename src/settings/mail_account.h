#pragma once

#include <string>

namespace valmorka {

// The mail sender's shared copies of the mail settings; they change only when the configuration is
// loaded or saved, never while the operator types.
struct MailAccount {
    std::string server;
    std::string userName;
    std::string password;
    // The stored password is protected but cannot be opened here (its key is gone): it is not sent.
    bool passwordUnreadable = false;
    // A login may go over a connection without TLS (a relay that has none).
    bool allowPlainLogin = false;
    int port = 25;
    std::string operatorAddress; // EMail
};

} // namespace valmorka
