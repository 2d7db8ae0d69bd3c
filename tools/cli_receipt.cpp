#include "cli_context.h"

#include "receipt/receipt_printing.h"
#include "store/list_file.h"
#include "till/checkout.h"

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
         }},
        {"receipt", "reprint", "", 0, 0,
         [](Context& ctx, Args) {
             ctx.system.settings.load(ctx.system.ports.printer);
             if (auto lines = readListFile(ctx.system.dataDir.file("LastReceipt.txt")))
                 ctx.system.till.PosledniUctenka = std::move(*lines);
             TiskPosledniUctenkyButClick(ctx.system);
             return 0;
         }},
        {"print", "test", "", 0, 0,
         [](Context& ctx, Args) {
             ctx.system.settings.load(ctx.system.ports.printer);
             printTestPage(ctx.system);
             return 0;
         }},
    };
}

} // namespace valmorka::cli
