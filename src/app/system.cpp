#include "app/system.h"

#include "settings/central_settings.h"

namespace valmorka {

System::System(const std::filesystem::path& dataDirPath, const std::filesystem::path& programDir, Ports p)
    : ports(p), dataDir(dataDirPath), deployment(Deployment::load(dataDirPath, programDir)),
      http(std::make_unique<CurlHttpClient>(TlsOptions{deployment.extraCaFile},
                                            std::string("Valmorka/") + kVersion)),
      errorLog(dataDir, p.clock), settings(dataDir, deployment, p.secrets), printer(settings, p.printer),
      mailOutbox(dataDir),
      mails(mail, settings, dataDir, LastReceiptFile(dataDir).path(), p.dialogs, p.wait, p.work),
      eetSubmission(eet, settings, dataDir, vat, p.clock, p.dialogs, p.wait, p.work),
      composer(dataDir, settings, vat, receiptWindow, eetSubmission, p.clock),
      receiptPrinting(receiptWindow, printer, settings, p.wait, p.work),
      till(dataDir, settings, vat, p.dialogs, p.clock, p.history),
      checkout(dataDir, till, composer, receiptPrinting, receiptWindow, mails, settings, p.clock, p.wait,
               p.dialogs),
      update(deployment, dataDir, m_http, p.dialogs, p.shell), quickChoices(deployment, m_http),
      lifecycle(*this), centralUpload(dataDir), m_http(*this) {
    mail.outbox = &mailOutbox;
    eet.client = std::make_unique<ServiceEetClient>(m_http, p.clock);
    eet.client2 = std::make_unique<ServiceEetClient>(m_http, p.clock, eetInterfaceV4());
    // The settings in force go to the upload at every tick of the till's clock, so that a database
    // set on the settings screen is used at once; the count comes back.
    till.centralStatus = [this] {
        const Config& c = settings.values;
        centralUpload.configure(c.CentralniDB, centralTillId(c), centralShop(c));
        const auto waiting = centralUpload.waiting();
        return waiting && !c.CentralniDB.empty() ? centralWaitingText(*waiting) : std::string();
    };
}

System::~System() {
    ports.work.waitForStarted();
}

HttpResponse System::HttpForward::perform(const HttpRequest& request) {
    return m_system.http->perform(request);
}

} // namespace valmorka
