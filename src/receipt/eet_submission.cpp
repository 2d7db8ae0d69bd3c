#include "receipt/eet_submission.h"

#include "ports/background_work.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/wait_window.h"
#include "receipt/vat_sums.h"
#include "settings/settings.h"
#include "store/data_dir.h"

#include <filesystem>

namespace valmorka {

namespace {

constexpr int64_t kWarnAheadSeconds = 30 * 86400;

std::string shortDate(const LocalDateTime& moment) {
    return formatDateTime("dd.mm.yyyy", moment);
}

// Closes the waiting window however the send ends.
class WaitWindowScope {
public:
    explicit WaitWindowScope(WaitWindow& window) : m_window(window) {}
    ~WaitWindowScope() { m_window.close(); }
    WaitWindowScope(const WaitWindowScope&) = delete;
    WaitWindowScope& operator=(const WaitWindowScope&) = delete;

private:
    WaitWindow& m_window;
};

} // namespace

std::string eetEndpoint(const std::string& host, const EetClient& client) {
    return "https://" + host + client.servicePath();
}

EetSubmission::EetSubmission(EetState& state, Settings& settings, const DataDir& dataDir, VatSums& vat,
                             Clock& clock, Dialogs& dialogs, WaitWindow& wait, BackgroundWork& work)
    : m_state(state), m_settings(settings), m_dataDir(dataDir), m_vat(vat), m_clock(clock),
      m_dialogs(dialogs), m_wait(wait), m_work(work), m_queue(dataDir) {}

void EetSubmission::InitPoplatnikaClick() {
    EetClient& client = *m_state.client;
    const Config& c = m_settings.values;
    const Deployment& d = m_settings.deployment();
    client.resetTaxpayer();
    if (c.Ostry)
        client.setUrl(eetEndpoint(d.eetHostProduction, client));
    else if (c.Testovaci)
        client.setUrl(eetEndpoint(d.eetHostPlayground, client));
    client.setCertificateFiles(m_dataDir.file("Cert/trusted_CA_prod_ROOT.der").string(),
                               m_dataDir.file("Cert/trusted_CA_prod.der").string());
    EetTaxpayer taxpayer;
    // A path written by hand without a directory means the data directory, not wherever the program
    // was started from.
    const std::filesystem::path certificate(c.EETCertUser);
    taxpayer.UserCertFile = certificate.empty() || certificate.is_absolute()
                                ? c.EETCertUser
                                : (m_dataDir.root() / certificate).string();
    taxpayer.UserCertPassword = c.EETCertUserPass;
    taxpayer.DIC_Popl = c.EETDic;
    taxpayer.DIC_Poverujiciho = c.EETDICPoverujiciho;
    taxpayer.Id_Provoz = c.EETIDProvozovny;
    taxpayer.Id_Pokladny = c.EETIDPokladny;
    client.setTaxpayer(taxpayer);

    if (!client.initTaxpayer()) {
        m_state.mInfo = {client.result().ChybaPopis};
        return;
    }
    const LocalDateTime from = client.certValidFrom().value_or(LocalDateTime{});
    const LocalDateTime to = client.certValidTo().value_or(LocalDateTime{});
    m_state.mInfo = {"Init OK", "UserCertValidFrom: " + shortDate(from), "UserCertValidTo: " + shortDate(to)};
    if (localSeconds(m_clock.now()) + kWarnAheadSeconds >= localSeconds(to))
        m_dialogs.showError("Blíží se konec platnosti certifikátu (méně, než měsíc). Platnost do: " +
                            shortDate(to));
}

void EetSubmission::OdeslatPrimoClick(bool storno) {
    EetState& eet = m_state;
    eet.registration = EetRegistration::None;
    m_wait.show("Čekáme na EET...");
    m_wait.repaint();
    const WaitWindowScope closeWhenDone(m_wait);

    InitPoplatnikaClick();
    eet.lRes = "sending...";
    m_settings.takeReceiptNumber();
    const Config& c = m_settings.values;
    VatSums& vat = m_vat;
    if (c.BezDPH) {
        for (size_t k = 0; k < 3; ++k)
            vat.Zakl_dan[k] = vat.Dan[k] = 0;
    }
    eet.lRes = "sending...1";

    EetSale sale;
    sale.Porad_cislo = c.ePor;
    sale.Datum_trzby = m_clock.now();
    sale.Celk_trzba = storno ? -vat.Celk_trzba : vat.Celk_trzba;
    sale.Zakl_dan1 = vat.Zakl_dan[0] - vat.Dan[0];
    sale.Dan1 = vat.Dan[0];
    sale.Zakl_dan2 = vat.Zakl_dan[1] - vat.Dan[1];
    sale.Dan2 = vat.Dan[1];
    sale.Zakl_dan3 = vat.Zakl_dan[2] - vat.Dan[2];
    sale.Dan3 = vat.Dan[2];
    eet.client->setSale(sale);
    eet.lRes = "sending...2";

    EetClient& client = *eet.client;
    const bool verification = eet.Overeni;
    const bool offline = eet.OFFLine;
    bool sent = false;
    EetRegistration registration = EetRegistration::None;
    EetResult r;
    m_work.run([&](Progress&) {
        sent = client.send(verification, offline);
        r = client.result();
        if (offline || verification) return;
        if (r.FIK.empty()) {
            if (const auto request = client.lastRequest(); request && !request->KontrolniKody.pkp.empty()) {
                m_queue.add(*request, client.url(), r);
                registration = EetRegistration::Queued;
            }
            return;
        }
        registration = EetRegistration::Confirmed;
        // This sale is confirmed: an older one that cannot go now waits for the next chance.
        try {
            resend(kResendsPerCheckout, false);
        } catch (const std::exception& e) {
            m_state.mInfo.push_back(e.what());
        }
    });
    eet.registration = registration;
    eet.lRes = sent ? "OK" : "NOT ok";
    eet.result = r;
    eet.mInfo.insert(eet.mInfo.end(), {"BKP:", r.BKP, "PKP:", r.PKP});
    eet.labels = {r.FIK, r.BKP, r.PKP};
    eet.startup = eet.labels;
}

EetResendOutcome EetSubmission::resendWaitingSales(size_t limit, bool includeRefused) {
    EetResendOutcome outcome;
    if (!m_settings.eetInUse(m_clock.now())) return outcome;
    const auto waiting = m_queue.list();
    outcome.waiting = waiting.size();
    if (waiting.empty() || limit == 0) return outcome;
    m_wait.show("Odesíláme čekající tržby EET...");
    m_wait.repaint();
    const WaitWindowScope closeWhenDone(m_wait);
    InitPoplatnikaClick();
    m_work.run([&](Progress&) { outcome = resend(limit, includeRefused); });
    return outcome;
}

EetResendOutcome EetSubmission::resend(size_t limit, bool includeRefused) {
    EetClient& client = *m_state.client;
    EetResendOutcome outcome;
    const std::string url = client.url();
    for (const QueuedSale& sale : m_queue.list()) {
        if (outcome.confirmed + outcome.failed >= limit || outcome.failed > 0 || !sale.complete ||
            sale.url != url || (sale.refused() && !includeRefused)) {
            ++outcome.waiting;
            continue;
        }
        client.sendAgain(sale.request);
        const bool confirmed = !client.result().FIK.empty();
        // The sale of this checkout is done already: a queue file that cannot be changed now only
        // means the sale goes once more later, which the service takes.
        try {
            if (confirmed)
                m_queue.remove(sale);
            else
                m_queue.recordFailure(sale, client.result());
        } catch (const std::exception& e) {
            m_state.mInfo.push_back(e.what());
        }
        if (confirmed) {
            ++outcome.confirmed;
        } else {
            ++outcome.failed;
            ++outcome.waiting;
        }
    }
    return outcome;
}

} // namespace valmorka
