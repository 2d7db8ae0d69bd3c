/*
 * Carries a sale from the till to the EET service and keeps it when no confirmation comes back.
 * Each path first loads the taxpayer, certificates and address into the client for the interface
 * version, then builds and sends the message on the background job, and finally copies the outcome
 * into the shared EetState that the screens and the receipt read. Version 3 queues a sale after a
 * failed send, while 4.1 writes it to the queue before sending and clears it once a POK arrives.
 * Sales left in the queue go out again through resend, which relies on its caller having set the
 * client up.
 */
#include "receipt/eet_submission.h"

#include "eet/eet_errors.h"
#include "ports/background_work.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/wait_window.h"
#include "receipt/vat_sums.h"
#include "settings/central_settings.h"
#include "settings/settings.h"
#include "store/central_outbox.h"
#include "store/commit.h"
#include "store/data_dir.h"

#include <algorithm>
#include <filesystem>

namespace valmorka {

namespace {

// Thirty days in seconds, 2 592 000, compared below with the certificate's end.
constexpr int64_t kWarnAheadSeconds = 30 * 86400;

std::string shortDate(const LocalDateTime& moment) {
    return formatDateTime("dd.mm.yyyy", moment);
}

// Closes the waiting window however the send ends.
class WaitWindowScope {
public:
    explicit WaitWindowScope(WaitWindow& window) : m_window(window) {}
    ~WaitWindowScope() { m_window.close(); }
    // Not copyable, because a copy's destructor would close the window while the send is still
    // running.
    WaitWindowScope(const WaitWindowScope&) = delete;
    WaitWindowScope& operator=(const WaitWindowScope&) = delete;

private:
    WaitWindow& m_window;
};

} // namespace

// No separator is put between host and path, so one of the two has to bring the slash.
std::string eetEndpoint(const std::string& host, const EetClient& client) {
    return "https://" + host + client.servicePath();
}

// The result is filled in the struct's order, trusted certificate first and root second. Swapping
// them would still compile, as both are paths.
EetCertificateFiles eetCertificateFiles(EetVersion version, const DataDir& dataDir, const Deployment& d) {
    if (version == EetVersion::V3)
        return {dataDir.file("Cert/trusted_CA_prod.der"), dataDir.file("Cert/trusted_CA_prod_ROOT.der")};
    // Takes the name by value because the slashes are replaced in place. A relative name such as
    // Cert\x.der becomes Cert/x.der under the data directory's root, while an absolute one is used
    // as it stands.
    const auto inData = [&dataDir](std::string file) {
        // Written as on Windows, Cert\x means Cert/x here too.
        std::replace(file.begin(), file.end(), '\\', '/');
        const std::filesystem::path path(file);
        return path.is_absolute() ? path : dataDir.root() / path;
    };
    return {inData(d.eet2TrustedCert), inData(d.eet2RootCert)};
}

EetSubmission::EetSubmission(EetState& state, Settings& settings, const DataDir& dataDir, VatSums& vat,
                             Clock& clock, Dialogs& dialogs, WaitWindow& wait, BackgroundWork& work)
    : m_state(state), m_settings(settings), m_dataDir(dataDir), m_vat(vat), m_clock(clock),
      m_dialogs(dialogs), m_wait(wait), m_work(work), m_queue(dataDir), m_pending(dataDir) {}

void EetSubmission::InitPoplatnikaClick() {
    InitPoplatnikaClick(m_settings.eetVersionAt(m_clock.now()).value_or(EetVersion::V3));
}

// Only an unreadable password is thrown from here directly. A missing client or a failed
// initTaxpayer just leaves its reason in mInfo and returns, so callers carry on and have to notice
// the failure from what the client gives them afterwards.
void EetSubmission::InitPoplatnikaClick(EetVersion version) {
    EetClient* chosen = m_state.clientFor(version);
    if (!chosen) {
        m_state.mInfo = {"Klient EET 2.0 není k dispozici."};
        return;
    }
    EetClient& client = *chosen;
    const Config& c = m_settings.values;
    const Deployment& d = m_settings.deployment();
    const bool v4 = version == EetVersion::V4;
    // As a wrong password does: the certificate cannot be opened, the checkout stops.
    if (m_settings.secretUnreadable("EETCertUserPass") && c.EETCertUserPass.empty())
        throw EEETSignerException(Settings::kUnreadableSecret);
    client.resetTaxpayer();
    // Ostry wins when both switches are on. With neither on, no address is set here.
    if (c.Ostry)
        client.setUrl(eetEndpoint(v4 ? d.eet2HostProduction : d.eetHostProduction, client));
    else if (c.Testovaci)
        client.setUrl(eetEndpoint(v4 ? d.eet2HostPlayground : d.eetHostPlayground, client));
    client.setProduction(c.Ostry);
    const EetCertificateFiles trusted = eetCertificateFiles(version, m_dataDir, d);
    // The client takes the root first, the reverse of the order in EetCertificateFiles.
    client.setCertificateFiles(trusted.root.string(), trusted.trusted.string());
    EetTaxpayer taxpayer;
    // A path written by hand without a directory means the data directory, not wherever the program
    // was started from.
    const std::filesystem::path certificate(c.EETCertUser);
    // An empty path stays empty. Joined with the root it would turn into the data directory itself
    // and no longer look like a missing setting.
    taxpayer.UserCertFile = certificate.empty() || certificate.is_absolute()
                                ? c.EETCertUser
                                : (m_dataDir.root() / certificate).string();
    taxpayer.UserCertPassword = c.EETCertUserPass;
    taxpayer.DIC_Popl = c.EETDic;
    taxpayer.DIC_Poverujiciho = c.EETDICPoverujiciho;
    taxpayer.Id_Provoz = c.EETIDProvozovny;
    taxpayer.Id_Pokladny = c.EETIDPokladny;
    taxpayer.EIC_Popl = c.EETEic;
    taxpayer.EIC_Poverujiciho = c.EETEicPoverujiciho;
    taxpayer.Povereni_vice_popl = c.EETPovereniVicePopl;
    taxpayer.Id_Jednotky = c.EETIDJednotky;
    client.setTaxpayer(taxpayer);

    if (!client.initTaxpayer()) {
        m_state.mInfo = {client.result().ChybaPopis};
        return;
    }
    const LocalDateTime from = client.certValidFrom().value_or(LocalDateTime{});
    const LocalDateTime to = client.certValidTo().value_or(LocalDateTime{});
    m_state.mInfo = {"Init OK", "UserCertValidFrom: " + shortDate(from), "UserCertValidTo: " + shortDate(to)};
    // An end exactly 30 days away already warns, and so does one that has passed. A certificate
    // ending on 31 January at 12:00 is announced from 1 January at 12:00 on. The box does not stop
    // the set-up.
    if (localSeconds(m_clock.now()) + kWarnAheadSeconds >= localSeconds(to))
        m_dialogs.showError("Blíží se konec platnosti certifikátu (méně, než měsíc). Platnost do: " +
                            shortDate(to));
}

void EetSubmission::OdeslatPrimoClick(bool storno) {
    EetState& eet = m_state;
    // Cleared before anything can throw, so that a checkout which stops early does not show the
    // previous sale's registration.
    eet.registration = EetRegistration::None;
    m_wait.show("Čekáme na EET...");
    m_wait.repaint();
    const WaitWindowScope closeWhenDone(m_wait);

    InitPoplatnikaClick(EetVersion::V3);
    eet.lRes = "sending...";
    // Taken after the set-up, so an unreadable certificate password, which throws there, uses up
    // no number.
    m_settings.takeReceiptNumber();
    const Config& c = m_settings.values;
    VatSums& vat = m_vat;
    // The sums are shared with the rest of the receipt, not copied, so zeroing them here also
    // changes what other readers of VatSums see. The total is left alone.
    if (c.BezDPH) {
        for (size_t k = 0; k < 3; ++k)
            vat.Zakl_dan[k] = vat.Dan[k] = 0;
    }
    eet.lRes = "sending...1";

    EetSale sale;
    sale.Porad_cislo = c.ePor;
    sale.Datum_trzby = m_clock.now();
    sale.Celk_trzba = storno ? -vat.Celk_trzba : vat.Celk_trzba;
    // Zakl_dan in the sums includes the tax, whereas the message wants the base without it: a slot
    // of 121 with tax of 21 is sent as base 100 and tax 21.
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
    // The job writes its outcome to locals captured by reference, and these are copied to the
    // state after run returns. They have to outlive the job.
    m_work.run([&](Progress&) {
        sent = client.send(verification, offline);
        // Copied at once, because the resends below go through the same client and replace its
        // result.
        r = client.result();
        if (offline || verification) return;
        if (r.FIK.empty()) {
            // Without a PKP there is no signed message that could be sent again, so nothing is
            // queued and the registration stays None.
            if (const auto request = client.lastRequest(); request && !request->KontrolniKody.pkp.empty()) {
                m_queue.add(*request, client.url(), r);
                registration = EetRegistration::Queued;
            }
            return;
        }
        // Set before the older sales are tried, so that their outcome cannot change this sale's.
        registration = EetRegistration::Confirmed;
        // This sale is confirmed: an older one that cannot go now waits for the next chance.
        try {
            resend(EetVersion::V3, kResendsPerCheckout, false);
        } catch (const std::exception& e) {
            m_state.mInfo.push_back(e.what());
        }
    });
    eet.registration = registration;
    eet.lRes = sent ? "OK" : "NOT ok";
    eet.result = r;
    eet.mInfo.insert(eet.mInfo.end(), {"BKP:", r.BKP, "PKP:", r.PKP});
    eet.labels = {r.FIK, r.BKP, r.PKP, ""};
    eet.startup = eet.labels;
}

namespace {

// The receipt's line for a sale of EET 2.0 that got no POK.
std::vector<std::string> noteOf(EetRegistration registration, bool verification, bool offline) {
    if (registration == EetRegistration::Queued) return kEetWillBeSent;
    if (verification) return {"Ověřovací režim EET:", "tržba nebyla zaevidována."};
    if (offline) return {"Offline: tržba nebyla", "do EET odeslána."};
    return {"Tržbu se nepodařilo", "zaevidovat v EET."};
}

} // namespace

// Removing the queue file and storing the POK with the account go into one commit. Were only the
// queue file to vanish, takeAgain would find an unconfirmed sale without a file, queue it anew and
// send it once more. With an empty account, or one that has no kept sale, just the queue file
// goes.
void EetSubmission::confirmKept(const std::filesystem::path& queueFile, const std::string& account,
                                const EetResult& r) {
    FileCommit commit(m_dataDir, "potvrzení tržby EET");
    commit.remove(queueFile);
    if (!account.empty()) {
        if (auto kept = m_pending.find(account)) {
            kept->pok = r.POK;
            kept->test = r.Test;
            m_pending.write(*kept, &commit);
        }
    }
    commit.apply();
}

// Finishes the checkout of a sale registered earlier. If its POK is already stored, that is shown
// and nothing is sent. Otherwise the very same message goes out again, and the sale ends as
// Confirmed or stays Queued.
void EetSubmission::takeAgain(const EetPendingSale& kept) {
    EetState& eet = m_state;
    // The receipt carries the number the sale was registered with; none is taken.
    m_settings.values.ePor = kept.request.Data.porad_cis;
    if (kept.confirmed()) {
        eet.registration = EetRegistration::Confirmed;
        eet.lRes = "OK";
        eet.labels = {"", "", "", kept.pok};
        eet.startup = eet.labels;
        return;
    }
    std::filesystem::path queueFile = m_queue.directory() / kept.queueFile;
    // The empty name has to be tested by itself: joined with the directory it yields the
    // directory, which exists and would pass for the queue file. A missing file is written again
    // from the kept request, with no tries counted.
    if (kept.queueFile.empty() || !std::filesystem::exists(queueFile))
        queueFile = m_queue.add(kept.request, kept.url, 0, {});
    // The sale is registered already and waits in the queue: a certificate that cannot be loaded now
    // does not keep its account from being closed.
    try {
        InitPoplatnikaClick(EetVersion::V4);
    } catch (const std::exception& e) {
        eet.mInfo = {e.what()};
        eet.registration = EetRegistration::Queued;
        eet.lRes = "NOT ok";
        eet.note = kEetWillBeSent;
        return;
    }
    EetClient& client = *eet.client2;
    EetResult r;
    // Starts as Queued because the sale's file is in the queue by now. Only a POK changes that.
    EetRegistration registration = EetRegistration::Queued;
    m_work.run([&](Progress&) {
        client.resend(kept.request);
        r = client.result();
        if (r.POK.empty()) {
            // Only the path is filled in. The request and the try count keep their defaults, so
            // recordFailure must not take them from this object.
            QueuedSale sale;
            sale.file = queueFile;
            m_queue.recordFailure(sale, r);
            return;
        }
        confirmKept(queueFile, kept.account, r);
        registration = EetRegistration::Confirmed;
    });
    eet.registration = registration;
    eet.result = r;
    eet.lRes = r.POK.empty() ? "NOT ok" : "OK";
    eet.labels = {"", "", "", r.POK};
    eet.startup = eet.labels;
    if (r.POK.empty()) eet.note = kEetWillBeSent;
}

void EetSubmission::registerV4(const std::string& account, const std::filesystem::path& accountFile,
                               bool storno, double total) {
    // The last sale's results are wiped first, since several ways out below return or throw before
    // new ones are set.
    EetState& eet = m_state;
    eet.registration = EetRegistration::None;
    eet.note.clear();
    eet.result = {};
    eet.labels = {};
    m_wait.show("Čekáme na EET...");
    m_wait.repaint();
    const WaitWindowScope closeWhenDone(m_wait);
    const bool verification = eet.Overeni;
    const bool offline = eet.OFFLine;

    // Verification and offline runs register nothing, so a kept sale neither blocks them nor is
    // taken again by them.
    if (!account.empty() && !verification && !offline) {
        if (const auto kept = m_pending.find(account)) {
            // The same checkout means the same direction and an unchanged account file. The
            // fingerprint is computed only when the direction already matches.
            const bool same = kept->storno == storno && kept->fingerprint == accountFingerprint(accountFile);
            if (same) return takeAgain(*kept);
            // A storno may follow a registered sale: the two then cancel out. Anything else would register
            // the goods a second time.
            if (!storno || kept->storno) {
                const std::string text =
                    "Účet " + account + " má v EET zaevidovanou " + (kept->storno ? "stornovanou " : "") +
                    "tržbu (účtenka č. " + kept->request.Data.porad_cis + ", " +
                    kept->request.Data.celk_trzba + " Kč), jeho uzavření se ale nedokončilo" +
                    (kept->storno == storno ? " a účet se od té doby změnil" : "") +
                    ".\nDokončete jej tlačítkem " + (kept->storno ? "STORNO" : "ZAPLACENO") +
                    (kept->storno ? "" : " se stejným obsahem účtu, nebo jej stornujte") + ".";
                m_dialogs.showError(text);
                throw EetPendingSaleConflict(text);
            }
        }
    }

    InitPoplatnikaClick(EetVersion::V4);
    eet.lRes = "sending...";
    // From here the number is spent, even if prepare then yields no request.
    m_settings.takeReceiptNumber();
    EetClient* chosen = eet.client2.get();
    EetSale sale;
    sale.Porad_cislo = m_settings.values.ePor;
    sale.Datum_trzby = m_clock.now();
    sale.Celk_trzba = total;
    std::optional<EetRequest> request;
    if (chosen) {
        chosen->setSale(sale);
        request = chosen->prepare(verification);
    }
    // A missing client and a message that cannot be built end alike: nothing is kept or sent, and
    // the registration stays None.
    if (!request) {
        eet.lRes = "NOT ok";
        eet.note = noteOf(EetRegistration::None, false, false);
        const std::string why = chosen ? chosen->result().ChybaPopis : std::string("Klient EET 2.0 chybí.");
        m_dialogs.showError("Tržbu nelze zaevidovat v EET 2.0: " + why +
                            "\nDoplňte údaje EET v Nastavení. Účtenka se vydá bez POK.");
        return;
    }
    EetClient& client = *chosen;
    // Refers into request, so the message written to the queue is the same one sendPrepared sends
    // below. Request must not be reassigned before then.
    const TrzbaV4Type& message = std::get<TrzbaV4Type>(*request);
    const std::string url = client.url();
    std::filesystem::path queueFile;
    if (!verification && !offline) {
        // Kept before it leaves: whatever happens to the till from now on, the sale is sent again, and
        // paying the account again takes this sale instead of making a second one.
        FileCommit commit(m_dataDir, "evidence tržby EET");
        // The queue comes first because the account's record needs the name of the file. The empty
        // text and false at the end of that record are the POK and test mark that confirmKept
        // fills in later.
        queueFile = m_queue.add(message, url, 0, {}, &commit);
        if (!account.empty())
            m_pending.write({account, storno, accountFingerprint(accountFile), url, message,
                             queueFile.filename().string(), "", false},
                            &commit);
        commit.apply();
    }
    if (offline) {
        eet.lRes = "NOT ok";
        eet.note = noteOf(EetRegistration::None, false, true);
        return;
    }
    EetResult r;
    EetRegistration registration = EetRegistration::None;
    m_work.run([&](Progress&) {
        client.sendPrepared(*request);
        r = client.result();
        // Nothing was kept in this mode, so there is no queue file to update and the registration
        // stays None.
        if (verification) return;
        if (r.POK.empty()) {
            QueuedSale waiting;
            waiting.file = queueFile;
            m_queue.recordFailure(waiting, r);
            registration = EetRegistration::Queued;
            return;
        }
        // Has to come before resend, which lists the queue afresh: with its file still there, the
        // sale just confirmed would be sent a second time.
        confirmKept(queueFile, account, r);
        registration = EetRegistration::Confirmed;
        try {
            resend(EetVersion::V4, kResendsPerCheckout, false);
        } catch (const std::exception& e) {
            m_state.mInfo.push_back(e.what());
        }
    });
    eet.registration = registration;
    eet.result = r;
    // A verification run is judged by the error code, so 0 counts as OK there even without a POK.
    eet.lRes = !r.POK.empty() || (verification && r.ErrorCode == 0) ? "OK" : "NOT ok";
    // The service's warnings mostly mean a wrong clock or EIČ: told once a run, not at every sale.
    if (!r.Varovani.empty() && r.Varovani != m_toldWarnings) {
        m_toldWarnings = r.Varovani;
        m_dialogs.message(MessageKind::Warning, "EET přijala tržbu s varováním:\n" + r.Varovani, ButtonOk);
    }
    eet.labels = {"", "", "", r.POK};
    eet.startup = eet.labels;
    if (r.POK.empty()) eet.note = noteOf(registration, verification, false);
}

// Sets up the real client and replaces the sale in it, so it must not run between setting and
// sending another sale. The number is read from the settings file, 1 if absent, and not advanced.
std::optional<std::string> EetSubmission::signedRequest(EetVersion version, double total, bool verification) {
    InitPoplatnikaClick(version);
    EetClient* client = m_state.clientFor(version);
    if (!client) return std::nullopt;
    EetSale sale;
    sale.Porad_cislo = std::to_string(m_settings.file().readInteger("Global", "ePor", 1));
    sale.Datum_trzby = m_clock.now();
    sale.Celk_trzba = total;
    client->setSale(sale);
    auto xml = client->signedRequest(verification);
    if (!xml) m_state.mInfo = {client->result().ChybaPopis};
    return xml;
}

// Compares the parsed moments instead of relying on the order of the list. Sales whose moment
// cannot be parsed are passed over. Refused sales and those of either version count too.
std::optional<int64_t> EetSubmission::oldestWaitingSale() const {
    std::optional<int64_t> oldest;
    for (const QueuedSale& sale : m_queue.list()) {
        const auto moment = utcSecondsOfText(sale.saleMoment());
        if (moment && (!oldest || *moment < *oldest)) oldest = moment;
    }
    return oldest;
}

EetResendOutcome EetSubmission::resendWaitingSales(size_t limit, bool includeRefused) {
    EetResendOutcome outcome;
    const auto version = m_settings.eetVersionAt(m_clock.now());
    if (!version || !m_state.clientFor(*version)) return outcome;
    const auto waiting = m_queue.list();
    // Counted before the limit is looked at, so a limit of 0 reports how many wait without
    // sending. When EET is not in use, the count stays 0 even if files exist.
    outcome.waiting = waiting.size();
    if (waiting.empty() || limit == 0) return outcome;
    m_wait.show("Odesíláme čekající tržby EET...");
    m_wait.repaint();
    const WaitWindowScope closeWhenDone(m_wait);
    InitPoplatnikaClick(*version);
    m_work.run([&](Progress&) { outcome = resend(*version, limit, includeRefused); });
    return outcome;
}

// Adds to the caller's commit, so the centre's record and the removal from the queue are applied
// together. Without a central outbox it does nothing.
void EetSubmission::recordConfirmationForCentre(const QueuedSale& sale, const EetResult& r,
                                                FileCommit& commit) {
    const auto centre = centralOutbox(m_settings.values, m_dataDir);
    if (!centre) return;
    CentralEetResult result;
    const bool v4 = sale.version == EetVersion::V4;
    result.version = v4 ? "4" : "3";
    result.receipt = sale.receiptNumber();
    result.saleMoment = sale.saleMoment();
    result.total = sale.total();
    result.status = "confirmed";
    result.fik = r.FIK;
    result.pok = r.POK;
    // The BKP and PKP come from the request as first sent, and only version 3 fills them.
    if (!v4) {
        result.bkp = sale.request.KontrolniKody.bkp;
        result.pkp = sale.request.KontrolniKody.pkp;
    }
    // The time the confirmation is recorded, which can be much later than the sale's own moment.
    result.moment = m_clock.now();
    centre->addEetResult(result, commit);
}

EetResendOutcome EetSubmission::resend(EetVersion version, size_t limit, bool includeRefused) {
    // Dereferenced without a test: callers must have made sure that this version's client exists.
    EetClient& client = *m_state.clientFor(version);
    EetResendOutcome outcome;
    const std::string url = client.url();
    // The list is read once, so removing files inside the loop does not disturb it.
    for (const QueuedSale& sale : m_queue.list()) {
        // Skipped sales are still counted, which is why the loop runs on after the limit or a
        // failure. With five sendable sales and a limit of 3, a success followed by a failure
        // gives confirmed 1, failed 1 and waiting 4. The address must match too, so a sale made
        // for the playground never goes to production.
        if (outcome.confirmed + outcome.failed >= limit || outcome.failed > 0 || !sale.complete ||
            sale.version != version || sale.url != url || (sale.refused() && !includeRefused)) {
            ++outcome.waiting;
            continue;
        }
        client.resend(sale.message());
        const bool confirmed = client.result().confirmed();
        // The sale of this checkout is done already: a queue file that cannot be changed now only
        // means the sale goes once more later, which the service takes.
        try {
            if (confirmed) {
                FileCommit commit(m_dataDir, "potvrzení tržby EET");
                recordConfirmationForCentre(sale, client.result(), commit);
                m_queue.remove(sale, &commit);
                commit.apply();
                // Also stores the POK with the account's kept sale, if its checkout never closed,
                // so that takeAgain can finish without sending. It runs after the commit: an error
                // here leaves the queue file removed.
                if (version == EetVersion::V4)
                    m_pending.recordConfirmation(sale.requestV4.Data, client.result().POK,
                                                 client.result().Test);
            } else {
                m_queue.recordFailure(sale, client.result());
            }
        } catch (const std::exception& e) {
            m_state.mInfo.push_back(e.what());
        }
        // Counted by the service's answer, even if updating the files failed. A failed sale counts
        // as waiting as well, since it stays in the queue.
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
