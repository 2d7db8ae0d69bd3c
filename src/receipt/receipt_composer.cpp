/*
 * Turns an account into the lines of a receipt, registers the sale when an EET version is given,
 * and stores the result. VygenerujButClick resets the registration and the window, then compose
 * appends everything in printed order to one vector. The order matters for the data too:
 * appendItems fills the shared VAT sums, a storno negates them before they are printed, and the
 * total is marked as negated before it is shown or registered. The finished lines go to the last
 * receipt file and then to the window.
 */
#include "receipt/receipt_composer.h"

#include "ports/clock.h"
#include "receipt/eet_submission.h"
#include "receipt/last_receipt_file.h"
#include "receipt/receipt_window.h"
#include "receipt/vat.h"
#include "settings/settings.h"
#include "store/account_file.h"
#include "store/text.h"

namespace valmorka {

std::string repeatText(std::string_view text, int times) {
    std::string out;
    // A negative count would otherwise turn into a huge size in the reserve below.
    if (times < 1) return out;
    out.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string separatorLine(const Config& config) {
    return repeatText(config.OddelujiciZnak, config.OddZnaku);
}

std::string rightAligned(std::string_view left, std::string_view right, int width) {
    // Counted in code points, so that an accented letter takes one column: "Vráceno: " is 9 wide
    // although it has 10 bytes. Signed, because the texts may be wider than the line.
    const long long gap =
        static_cast<long long>(width) - static_cast<long long>(codePointCount(left) + codePointCount(right));
    std::string line(left);
    // Texts that leave no gap are neither cut nor wrapped; they are joined without a space and the
    // line may run over.
    if (gap >= 1) line.append(static_cast<size_t>(gap), ' ');
    line += right;
    return line;
}

std::vector<std::string> paymentLines(const Payment& payment, bool storno, const Config& c) {
    const auto money = [&c](Amount a) { return formatAmount(a) + c.Mena; };
    const bool card = payment.method == PaymentMethod::Card;
    // A storno returns money, so it prints `change` and leaves `received` out, for a card as well
    // as for cash.
    if (storno)
        return {rightAligned(card ? "Vráceno na kartu: " : "Vráceno hotově: ", money(payment.change),
                             c.CharsPerLine)};
    if (card) return {"Placeno kartou"};
    return {rightAligned("Přijato hotově: ", money(payment.received), c.CharsPerLine),
            rightAligned("Vráceno: ", money(payment.change), c.CharsPerLine)};
}

namespace {

// What the composer takes for missing keys of an account line.
AccountLine composerDefaults() {
    AccountLine d;
    d.Jmeno = "?";
    d.Cena = "0";
    return d;
}

} // namespace

ReceiptComposer::ReceiptComposer(const DataDir& dataDir, Settings& settings, VatSums& vat,
                                 ReceiptWindow& window, EetSubmission& eet, Clock& clock)
    : m_dataDir(dataDir), m_settings(settings), m_vat(vat), m_window(window), m_eet(eet), m_clock(clock) {}

EetCodes ReceiptComposer::eetCodes() const {
    // Without a registration in this run the shared state may still hold the labels of an earlier
    // receipt, so empty codes are returned.
    if (m_registration == EetRegistration::None) return {};
    return m_eet.state().labels;
}

void ReceiptComposer::appendItems(const AccountFile& account, std::vector<std::string>& lines) {
    const Config& c = m_settings.values;
    for (const AccountLine& line : account.lines(composerDefaults())) {
        const Amount q = line.Kusu;
        const std::string Q = formatAmount(q);
        // Stored names reach the printer without the commands a price list may have smuggled in.
        const std::string N = withoutControls(line.Jmeno);
        const int32_t s = line.DPH;
        // The price is printed as the stored text and turned into a number only for the product.
        const std::string P = withoutControls(line.Cena);
        std::string R =
            " (" + Q + "x" + P + c.Mena + ") = " + formatAmount(TextNaCastku(P) * q) + c.Mena + " [";
        // Rates are numbered from 1 and the array from 0, so DPH 3 reads DPHSazba[2]. Any other
        // number prints empty brackets and adds nothing to the VAT sums.
        if (s >= 1 && s <= 5) {
            R += c.DPHSazba[static_cast<size_t>(s - 1)] + "%";
            addVatItem(m_vat, c, s, q, P);
        }
        R += "]";
        lines.push_back(rightAligned(Q + "x" + N, R, c.CharsPerLine));
    }
}

void ReceiptComposer::appendEetBlock(bool storno, std::vector<std::string>& lines) {
    m_eet.InitPoplatnikaClick(EetVersion::V3);
    m_eet.OdeslatPrimoClick(storno);
    // Taken over only after the submission, and before any line is added, so eetCodes() matches
    // what the lines below print.
    m_registration = m_eet.state().registration;
    const Config& c = m_settings.values;
    const EetState& eet = m_eet.state();
    lines.push_back("BKP: " + eet.labels.BKP);
    // The receipt carries exactly one of the two codes: PKP when offline or when there is no FIK,
    // otherwise FIK.
    if (eet.OFFLine || eet.labels.FIK.empty())
        lines.push_back("PKP: " + eet.labels.PKP);
    else
        lines.push_back("FIK: " + eet.labels.FIK);
    lines.push_back(c.EETBeznyRezim ? "Běžný režim" : "Zjednodušený režim");
    lines.push_back("DIČ poplatníka: " + c.EETDic);
    if (c.BezDPH) lines.push_back("Nejsme plátce DPH");
    if (!c.EETDICPoverujiciho.empty()) lines.push_back("DIČ pověřujícího: " + c.EETDICPoverujiciho);
    lines.push_back("ID Pokladního zařízení: " + c.EETIDPokladny);
    lines.push_back("ID Provozovny: " + std::to_string(c.EETIDProvozovny));
    lines.push_back("Číslo účtenky: " + c.ePor);
}

void ReceiptComposer::appendEet2Block(const AccountFile& account, const std::string& number, bool storno,
                                      const AccountTotal& total, std::vector<std::string>& lines) {
    const Config& c = m_settings.values;
    // What the customer pays: the rounded total when the receipt rounds.
    const Amount signedTotal = total.signedAmount();
    const double pays =
        c.Zaokrouhlovat ? static_cast<double>(roundedTotal(signedTotal)) : signedTotal.toDouble();
    m_eet.registerV4(number, account.path(), storno, pays);
    const EetState& eet = m_eet.state();
    m_registration = eet.registration;
    lines.push_back("EIČ poplatníka: " + c.EETEic);
    if (!c.EETEicPoverujiciho.empty()) lines.push_back("EIČ pověřujícího: " + c.EETEicPoverujiciho);
    if (c.BezDPH) lines.push_back("Nejsme plátce DPH");
    lines.push_back("Evidenční jednotka: " + std::to_string(c.EETIDJednotky));
    lines.push_back("Pokladna: " + c.EETIDPokladny);
    lines.push_back("Číslo účtenky: " + c.ePor);
    // Without a POK the notes of the registration state take its place, as many lines as there
    // are.
    if (!eet.labels.POK.empty())
        lines.push_back("POK: " + eet.labels.POK);
    else
        lines.insert(lines.end(), eet.note.begin(), eet.note.end());
}

void ReceiptComposer::compose(const AccountFile& account, const std::string& number, bool storno,
                              AccountTotal& total, std::optional<EetVersion> eet,
                              const std::optional<Payment>& payment, std::vector<std::string>& lines) {
    const Config& c = m_settings.values;
    const std::string separator = separatorLine(c);
    // The sums object outlives a single receipt, so it is started afresh before appendItems adds
    // to it.
    startVatSums(m_vat);

    for (const auto& header : c.UcetHlavickaRadek) {
        if (!header.empty()) lines.push_back(header);
    }
    lines.push_back(separator);
    appendItems(account, lines);
    lines.push_back(separator);

    if (storno) {
        // Belongs between appendItems, which must have added every item, and vatRecapitulation,
        // which prints the sums.
        negateVatSums(m_vat);
        // `total` is the caller's object, so the mark stays on it after composing; the label and
        // the signed amount are read only below this point.
        total.negated = true;
        lines.push_back("*** !!! STORNO ÚČET !!! ***");
    }
    lines.push_back(rightAligned("CELKEM K ÚHRADĚ: ", total.label(), c.CharsPerLine));
    if (c.Zaokrouhlovat)
        lines.push_back("Po zaokrouhlení: " + std::to_string(roundedTotal(total.signedAmount())) + c.Mena);
    if (payment) {
        for (auto& line : paymentLines(*payment, storno, c))
            lines.push_back(std::move(line));
    }
    lines.push_back(separator);

    if (c.PouzitDPH && !c.BezDPH) {
        for (auto& line : vatRecapitulation(m_vat, c))
            lines.push_back(std::move(line));
        lines.push_back(separator);
    }

    // An empty `eet` equals neither version, so a receipt that is not registered gets just its
    // number.
    if (eet == EetVersion::V4)
        appendEet2Block(account, number, storno, total, lines);
    else if (eet == EetVersion::V3)
        appendEetBlock(storno, lines);
    else
        lines.push_back("Číslo účtenky: " + c.ePor);

    // Read once, after the registration has returned, so the issue time does not precede it and
    // the year in the credit line belongs to the same moment.
    const LocalDateTime now = m_clock.now();
    lines.push_back("Datum a čas vydání: " + formatDateTime("dd.mm.yyyy H:nn:ss", now));
    lines.push_back(separator);
    for (const auto& footer : c.UcetPatickaRadek) {
        if (!footer.empty()) lines.push_back(footer);
    }
    const Deployment& d = m_settings.deployment();
    lines.push_back(d.creditText + formatDateTime("yyyy", now) + " " + d.webAddress);
}

void ReceiptComposer::VygenerujButClick(const AccountFile& account, bool storno, AccountTotal& total) {
    // The short form takes the EET version valid at the current time and passes an empty receipt
    // number.
    VygenerujButClick(account, "", storno, total, m_settings.eetVersionAt(m_clock.now()));
}

void ReceiptComposer::VygenerujButClick(const AccountFile& account, const std::string& number, bool storno,
                                        AccountTotal& total, std::optional<EetVersion> eet,
                                        const std::optional<Payment>& payment, FileCommit* commit) {
    // Reset before anything can throw, or eetCodes() could return the codes of an earlier receipt
    // after a failure.
    m_registration = EetRegistration::None;
    m_window.show();
    m_window.setText({});
    std::vector<std::string> lines;
    try {
        compose(account, number, storno, total, eet, payment, lines);
    } catch (...) {
        // `lines` is declared outside the try block so that the part composed before the failure
        // can still be shown. The file and PosledniUctenka are left as they were.
        m_window.setText(std::move(lines));
        throw;
    }
    // Comes before the window is updated: when the write throws, PosledniUctenka still holds the
    // earlier receipt.
    LastReceiptFile(m_dataDir).write(lines, commit);
    // Copied first, because the next statement moves the lines away.
    m_window.PosledniUctenka = lines;
    m_window.setText(std::move(lines));
}

} // namespace valmorka
