#pragma once

#include "mail/background_mail.h"
#include "mail/mail_sender.h"

#include <string>

namespace valmorka {

class BackgroundWork;
class DataDir;
class Dialogs;
class Settings;
class WaitWindow;

// The program's mails: the test mail, the receipt mails.
class Mails {
public:
    // `lastReceipt` is the file the receipt mails attach.
    Mails(MailSender& sender, const Settings& settings, const DataDir& dataDir,
          std::filesystem::path lastReceipt, Dialogs& dialogs, WaitWindow& wait, BackgroundWork& work);

    // The account in force for sending (the mail sender's copies, which change only on load and save),
    // the data directory with the optional HTML header and footer, the deployment's extra CA file.
    MailTransport mailTransport() const;

    // The test mail to `address`. True when the server accepted it; the status is in StavEmailu.
    bool sendTestMail(const std::string& address, BackgroundWork* work = nullptr);

    // "Test" on the settings screen's mail page: asks for the address (the operator's address
    // proposed), sends the test mail while the waiting window shows and reports the outcome in a
    // message box.
    void TestEmailuButClick();

    // The receipt mail: LastReceipt.txt, when it exists, to the receipt address in force. Shows no
    // message; the outcome is returned and kept for the settings screen's button.
    bool OdeslatUcetEmailemButClick();

    // The same mail after every paid receipt while every receipt is to be mailed: LastReceipt.txt as it
    // is now goes out in the background, the till goes on at once; the outcome is kept as above.
    void mailReceiptInBackground();
    // The command line waits for it before the program ends.
    void waitForBackgroundMail();

    // "Posl. účet e-mailem" on the till: asks for the address (the receipt address proposed), mails
    // LastReceipt.txt and reports the outcome in a message box.
    void AdvSmoothButton1Click();

private:
    std::string askForAddress(const std::string& proposed);
    void attachLastReceipt();
    void showOutcome(bool sent);

    MailSender& m_sender;
    const Settings& m_settings;
    const DataDir& m_dataDir;
    std::filesystem::path m_lastReceipt;
    Dialogs& m_dialogs;
    WaitWindow& m_wait;
    BackgroundWork& m_work;
    // Last: its thread may still use the members above until it is joined.
    BackgroundMail m_background;
};

} // namespace valmorka
