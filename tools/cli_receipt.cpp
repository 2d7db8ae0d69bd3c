#include "cli_context.h"

#include "receipt/receipt_printing.h"
#include "store/list_file.h"

namespace valmorka::cli {

std::vector<Command> receiptCommands() {
    return {
        {"receipt", "last", "", 0, 0,
         [](Context& ctx, Args) {
             const auto lines = readListFile(ctx.system.dataDir.file("LastReceipt.txt"));
             if (!lines) {
                 ctx.err << "Poslední účtenka zatím neexistuje.\n";
                 return 1;
             }
             for (const auto& line : *lines)
                 ctx.out << line << "\n";
             return 0;
         },
         false},
        {"receipt", "reprint", "", 0, 0,
         [](Context& ctx, Args) {
             ctx.system.settings.load(ctx.system.ports.printer);
             if (auto lines = readListFile(ctx.system.dataDir.file("LastReceipt.txt")))
                 ctx.system.receiptWindow.PosledniUctenka = std::move(*lines);
             ctx.system.checkout.TiskPosledniUctenkyButClick();
             return 0;
         },
         false},
        {"print", "test", "", 0, 0,
         [](Context& ctx, Args) {
             ctx.system.settings.load(ctx.system.ports.printer);
             ctx.system.receiptPrinting.printTestPage();
             return 0;
         },
         false},
    };
}

} // namespace valmorka::cli
