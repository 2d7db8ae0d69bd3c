#include "till/checkout.h"

#include "app/system.h"
#include "mail/mails.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_printing.h"
#include "reports/archive.h"
#include "store/record_file.h"

namespace valmorka {

namespace {

// The cashier must learn at once that no receipt came out; the error still ends the flow (and goes
// to the error log), so nothing after the print runs.
template <typename Print> void tellingFailure(System& system, const std::string& consequence, Print print) {
    try {
        print();
    } catch (const std::exception& e) {
        system.ports.dialogs.showError("Účtenku se nepodařilo vytisknout.\nChyba: " + std::string(e.what()) +
                                       consequence);
        throw;
    }
}

} // namespace

void printComposedReceipt(System& system) {
    tellingFailure(system, "\nÚčet zůstává otevřený.", [&system] {
        const Config& c = system.settings.values;
        if (!c.TiskUctenky)
            system.receiptWindow.hide();
        else
            TiskButClick(system);
        if (!c.KopieUctenky || !c.TiskUctenky)
            system.receiptWindow.hide();
        else
            TiskButClick(system);
    });
}

void TiskPosledniUctenkyButClick(System& system) {
    system.receiptWindow.setText(system.till.PosledniUctenka);
    tellingFailure(system, "", [&system] { TiskButClick(system); });
}

void ZaplacenoButClick(System& system) {
    Till& till = system.till;
    till.storno = false;
    VygenerujButClick(system);
    system.ports.wait.repaint();
    printComposedReceipt(system);
    if (system.settings.values.PosilatUctenkyEmailem) OdeslatUcetEmailemButClick(system);
    system.ports.wait.repaint();
    UzavritUcetClick(system);
    till.NacistUcet();
    if (!system.settings.eetInUse(system.ports.clock.now())) {
        system.settings.takeReceiptNumber();
        system.settings.reloadReceiptNumber();
    }
}

void StornoButClick(System& system) {
    Till& till = system.till;
    till.storno = true;
    VygenerujButClick(system);
    system.ports.wait.repaint();
    printComposedReceipt(system);
    system.ports.wait.repaint();
    const std::vector<AccountLine> lines = till.readAccountLines();
    for (const AccountLine& line : lines)
        till.PriSkladnit2(line.EAN, line.Kusu.times(2));
    std::vector<std::string> sections;
    for (size_t i = 1; i <= lines.size(); ++i)
        sections.push_back("Data" + std::to_string(i));
    RecordFile(till.accountFile()).edit([&](RecordDocument& doc) {
        doc.eraseSections(sections);
        doc.writeInteger("Data", "Polozek", 0);
    });
    UzavritUcetClick(system);
    till.NacistUcet();
    till.NacistKategorii();
}

} // namespace valmorka
