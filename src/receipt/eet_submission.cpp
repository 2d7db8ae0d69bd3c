#include "receipt/eet_submission.h"

#include "app/system.h"

namespace valmorka {

namespace {

constexpr const char* kServicePath = "/eet/services/EETServiceSOAP/v3";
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

std::string eetEndpoint(const std::string& host) {
    return "https://" + host + kServicePath;
}

void InitPoplatnikaClick(System& system) {
    EetClient& client = *system.eet.client;
    const Config& c = system.settings.values;
    const Deployment& d = system.settings.deployment();
    client.resetTaxpayer();
    if (c.Ostry)
        client.setUrl(eetEndpoint(d.eetHostProduction));
    else if (c.Testovaci)
        client.setUrl(eetEndpoint(d.eetHostPlayground));
    client.setCertificateFiles(system.dataDir.file("Cert/trusted_CA_prod_ROOT.der").string(),
                               system.dataDir.file("Cert/trusted_CA_prod.der").string());
    EetTaxpayer taxpayer;
    taxpayer.UserCertFile = c.EETCertUser;
    taxpayer.UserCertPassword = c.EETCertUserPass;
    taxpayer.DIC_Popl = c.EETDic;
    taxpayer.DIC_Poverujiciho = c.EETDICPoverujiciho;
    taxpayer.Id_Provoz = c.EETIDProvozovny;
    taxpayer.Id_Pokladny = c.EETIDPokladny;
    client.setTaxpayer(taxpayer);

    if (!client.initTaxpayer()) {
        system.eet.mInfo = {client.result().ChybaPopis};
        return;
    }
    const LocalDateTime from = client.certValidFrom().value_or(LocalDateTime{});
    const LocalDateTime to = client.certValidTo().value_or(LocalDateTime{});
    system.eet.mInfo = {"Init OK", "UserCertValidFrom: " + shortDate(from),
                        "UserCertValidTo: " + shortDate(to)};
    if (localSeconds(system.ports.clock.now()) + kWarnAheadSeconds >= localSeconds(to))
        system.ports.dialogs.showError(
            "Blíží se konec platnosti certifikátu (méně, než měsíc). Platnost do: " + shortDate(to));
}

void OdeslatPrimoClick(System& system) {
    EetState& eet = system.eet;
    system.ports.wait.show("Čekáme na EET...");
    system.ports.wait.repaint();
    const WaitWindowScope closeWhenDone(system.ports.wait);

    InitPoplatnikaClick(system);
    eet.lRes = "sending...";
    system.settings.takeReceiptNumber();
    const Config& c = system.settings.values;
    VatSums& vat = system.vat;
    if (c.BezDPH) {
        for (size_t k = 0; k < 3; ++k)
            vat.Zakl_dan[k] = vat.Dan[k] = 0;
    }
    eet.lRes = "sending...1";

    EetSale sale;
    sale.Porad_cislo = c.ePor;
    sale.Datum_trzby = system.ports.clock.now();
    sale.Celk_trzba = system.till.storno ? -vat.Celk_trzba : vat.Celk_trzba;
    for (size_t k = 0; k < 3; ++k) {
        sale.Zakl_dan[k] = vat.Zakl_dan[k] - vat.Dan[k];
        sale.Dan[k] = vat.Dan[k];
    }
    eet.client->setSale(sale);
    eet.lRes = "sending...2";

    const bool sent = eet.client->send(eet.Overeni, eet.OFFLine);
    eet.lRes = sent ? "OK" : "NOT ok";
    const EetResult& r = eet.client->result();
    eet.mInfo.insert(eet.mInfo.end(), {"BKP:", r.BKP, "PKP:", r.PKP});
    eet.labels = {r.FIK, r.BKP, r.PKP};
    eet.startup = eet.labels;
}

} // namespace valmorka
