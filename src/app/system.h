#pragma once

#include "app/error_log.h"
#include "app/lifecycle.h"
#include "central/central_upload.h"
#include "mail/mail_outbox.h"
#include "mail/mail_sender.h"
#include "mail/mails.h"
#include "net/http_client.h"
#include "ports/background_work.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/history.h"
#include "ports/shell.h"
#include "ports/text_printer.h"
#include "ports/wait_window.h"
#include "receipt/eet_submission.h"
#include "receipt/last_receipt_file.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_printer.h"
#include "receipt/receipt_printing.h"
#include "receipt/receipt_window.h"
#include "receipt/vat_sums.h"
#include "settings/deployment.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "store/data_dir.h"
#include "store/version.h"
#include "till/checkout.h"
#include "till/quick_choices.h"
#include "till/till.h"
#include "update/update_check.h"

#include <filesystem>
#include <memory>

namespace valmorka {

// The ways the core reaches the world; each has a real implementation and a test double.
struct Ports {
    Dialogs& dialogs;
    TextPrinter& printer;
    Clock& clock;
    Shell& shell;
    SecretBox& secrets;
    History& history;
    WaitWindow& wait;
    BackgroundWork& work;
};

// Everything the program holds for one data directory, shared by the screens and the command line: the
// one place where the core's objects are made and given what each of them uses.
class System {
public:
    System(const std::filesystem::path& dataDir, const std::filesystem::path& programDir, Ports ports);
    // Waits for the tasks started in the background, which use the objects below.
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    Ports ports;
    DataDir dataDir;
    Deployment deployment;
    // HTTP(S) with the deployment's CA file; tests may put a double in its place.
    std::unique_ptr<HttpClient> http;
    ErrorLog errorLog;
    Settings settings;
    // Receipts, test pages and the small closing report, to the printer the settings choose.
    ReceiptPrinter printer;
    // Report and closing mails that failed, sent again later.
    MailOutbox mailOutbox;
    MailSender mail;
    Mails mails;
    VatSums vat;
    ReceiptWindow receiptWindow;
    EetState eet;
    EetSubmission eetSubmission;
    ReceiptComposer composer;
    ReceiptPrinting receiptPrinting;
    Till till;
    Checkout checkout;
    UpdateCheck update;
    QuickChoices quickChoices;
    Lifecycle lifecycle;
    // The central database's upload; it starts when the till's clock first hands it a database.
    CentralUpload centralUpload;

private:
    // What the core objects hold as their HTTP client: the one `http` points to at the time of the call.
    class HttpForward : public HttpClient {
    public:
        explicit HttpForward(System& system) : m_system(system) {}
        HttpResponse perform(const HttpRequest& request) override;

    private:
        System& m_system;
    };
    HttpForward m_http;
};

} // namespace valmorka
