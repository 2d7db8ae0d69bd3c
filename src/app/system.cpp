#include "app/system.h"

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
      lifecycle(*this), m_http(*this) {
    mail.outbox = &mailOutbox;
    eet.client = std::make_unique<ServiceEetClient>(m_http, p.clock);
    eet.client2 = std::make_unique<ServiceEetClient>(m_http, p.clock, eetInterfaceV4());
}

HttpResponse System::HttpForward::perform(const HttpRequest& request) {
    return m_system.http->perform(request);
}

} // namespace valmorka
