#pragma once

#include "app/clock.h"
#include "app/deployment.h"
#include "app/dialogs.h"
#include "app/error_log.h"
#include "app/history.h"
#include "app/lifecycle.h"
#include "app/shell.h"
#include "app/text_printer.h"
#include "app/wait_window.h"
#include "mail/mail_sender.h"
#include "net/http_client.h"
#include "receipt/eet_submission.h"
#include "receipt/receipt_window.h"
#include "receipt/vat_sums.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "store/data_dir.h"
#include "till/till.h"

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
};

extern const char* const kVersion; // the version label "Verze"

// Everything the program holds for one data directory, shared by the screens and the command line.
class System {
public:
    System(const std::filesystem::path& dataDir, const std::filesystem::path& programDir, Ports ports);
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    Ports ports;
    DataDir dataDir;
    Deployment deployment;
    // HTTP(S) with the deployment's CA file; tests may put a double in its place.
    std::unique_ptr<HttpClient> http;
    ErrorLog errorLog;
    Settings settings;
    MailSender mail;
    Till till;
    VatSums vat;
    ReceiptWindow receiptWindow;
    EetState eet;
    Lifecycle lifecycle;
};

} // namespace valmorka
