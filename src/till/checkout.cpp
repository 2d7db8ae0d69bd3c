#include "till/checkout.h"

#include "app/system.h"
#include "mail/mails.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_printing.h"
#include "reports/archive.h"
#include "store/record_file.h"

namespace valmorka {

void printComposedReceipt(System& system) {
    const Config& c = system.settings.values;
    if (!c.TiskUctenky)
        system.receiptWindow.hide();
    else
        TiskButClick(system);
    if (!c.KopieUctenky || !c.TiskUctenky)
        system.receiptWindow.hide();
    else
        TiskButClick(system);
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
