#pragma once

#include "mail/mail_account.h"

#include <string>
#include <vector>

namespace valmorka {

// The one routine that sends every mail, and the lists each caller clears and fills right before it.
class MailSender {
public:
    std::vector<std::string> Prijemci;
    std::vector<std::string> JmenaPrijemcu;
    std::vector<std::string> Prilohy;
    std::string StavEmailu;

    void clearLists();
};

} // namespace valmorka
