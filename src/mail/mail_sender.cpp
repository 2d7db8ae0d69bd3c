#include "mail/mail_sender.h"

namespace valmorka {

void MailSender::clearLists() {
    Prijemci.clear();
    JmenaPrijemcu.clear();
    Prilohy.clear();
}

} // namespace valmorka
