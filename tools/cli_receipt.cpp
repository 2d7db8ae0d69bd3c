/*
 * Prints the last receipt as text, sends it to the printer again, or runs one of two printer
 * tests. The stored receipt comes from LastReceiptFile in the data directory. The commands that
 * print load the settings before the action, while the plain listing needs none.
 */
#include "cli_context.h"

#include "receipt/last_receipt_file.h"
#include "receipt/receipt_printing.h"

namespace valmorka::cli {

std::vector<Command> receiptCommands() {
    return {
        {"receipt", "last", "", 0, 0,
         [](Context& ctx, Args) {
             const auto lines = LastReceiptFile(ctx.system.dataDir).read();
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
             // A new process has no receipt in memory, so the stored lines are put into the
             // receipt window before its reprint action runs. Without a stored receipt the window
             // keeps what it has and the action still runs.
             if (auto lines = LastReceiptFile(ctx.system.dataDir).read())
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
        {"print", "check", "", 0, 0,
         [](Context& ctx, Args) {
             ctx.system.settings.load(ctx.system.ports.printer);
             ctx.system.receiptPrinting.ZkusebniTiskClick();
             return 0;
         },
         false},
    };
}

} // namespace valmorka::cli
