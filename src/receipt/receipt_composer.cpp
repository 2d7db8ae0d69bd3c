#include "receipt/receipt_composer.h"

#include "app/system.h"
#include "receipt/eet_submission.h"
#include "receipt/vat.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "store/text.h"
#include "till/till.h"

namespace valmorka {

std::string repeatText(std::string_view text, int times) {
    std::string out;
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
    const long long gap =
        static_cast<long long>(width) - static_cast<long long>(codePointCount(left) + codePointCount(right));
    std::string line(left);
    if (gap >= 1) line.append(static_cast<size_t>(gap), ' ');
    line += right;
    return line;
}

namespace {

void appendItems(System& system, std::vector<std::string>& lines) {
    const RecordFile account(system.dataDir.file("Ucet" + system.till.vybranyucet + ".dat"));
    if (!account.exists()) return;
    const RecordDocument file = account.load();
    const RecordIndex doc(file);
    const Config& c = system.settings.values;
    const int32_t count = accountLineCount(file);
    for (int32_t i = 1; i <= count; ++i) {
        const std::string section = "Data" + std::to_string(i);
        const Amount q = doc.readAmount(section, "Kusu", Amount());
        const std::string Q = formatAmount(q);
        const std::string N = doc.readText(section, "Jmeno", "?");
        const int32_t s = doc.readInteger(section, "DPH", 0);
        const std::string P = doc.readText(section, "Cena", "0");
        std::string R =
            " (" + Q + "x" + P + c.Mena + ") = " + formatAmount(TextNaCastku(P) * q) + c.Mena + " [";
        if (s >= 1 && s <= 5) {
            R += c.DPHSazba[static_cast<size_t>(s - 1)] + "%";
            addVatItem(system.vat, c, s, q, P);
        }
        R += "]";
        lines.push_back(rightAligned(Q + "x" + N, R, c.CharsPerLine));
    }
}

void appendEetBlock(System& system, std::vector<std::string>& lines) {
    InitPoplatnikaClick(system);
    OdeslatPrimoClick(system);
    const Config& c = system.settings.values;
    const EetState& eet = system.eet;
    lines.push_back("BKP: " + eet.labels.BKP);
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

void compose(System& system, std::vector<std::string>& lines) {
    const Config& c = system.settings.values;
    const std::string separator = separatorLine(c);
    startVatSums(system.vat);

    for (const auto& header : c.UcetHlavickaRadek) {
        if (!header.empty()) lines.push_back(header);
    }
    lines.push_back(separator);
    appendItems(system, lines);
    lines.push_back(separator);

    if (system.till.storno) {
        negateVatSums(system.vat);
        system.till.CelkovaCena = "-" + system.till.CelkovaCena;
        lines.push_back("*** !!! STORNO ÚČET !!! ***");
    }
    lines.push_back(rightAligned("CELKEM K ÚHRADĚ: ", system.till.CelkovaCena, c.CharsPerLine));
    if (c.Zaokrouhlovat)
        lines.push_back("Po zaokrouhlení: " + std::to_string(roundedTotal(system.till.CelkovaCena, c.Mena)) +
                        c.Mena);
    lines.push_back(separator);

    if (c.PouzitDPH && !c.BezDPH) {
        for (auto& line : vatRecapitulation(system.vat, c))
            lines.push_back(std::move(line));
        lines.push_back(separator);
    }

    if (system.settings.eetInUse(system.ports.clock.now()))
        appendEetBlock(system, lines);
    else
        lines.push_back("Číslo účtenky: " + c.ePor);

    const LocalDateTime now = system.ports.clock.now();
    lines.push_back("Datum a čas vydání: " + formatDateTime("dd.mm.yyyy H:nn:ss", now));
    lines.push_back(separator);
    for (const auto& footer : c.UcetPatickaRadek) {
        if (!footer.empty()) lines.push_back(footer);
    }
    const Deployment& d = system.settings.deployment();
    lines.push_back(d.creditText + formatDateTime("yyyy", now) + " " + d.webAddress);
}

} // namespace

void VygenerujButClick(System& system) {
    ReceiptWindow& window = system.receiptWindow;
    window.show();
    window.setText({});
    std::vector<std::string> lines;
    try {
        compose(system, lines);
    } catch (...) {
        window.setText(std::move(lines));
        throw;
    }
    writeListFile(system.dataDir.file("LastReceipt.txt"), lines);
    system.till.PosledniUctenka = lines;
    window.setText(std::move(lines));
}

} // namespace valmorka
