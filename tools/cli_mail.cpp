#include "cli_context.h"
#include "mail/mails.h"
#include "update/update_check.h"

namespace valmorka::cli {

std::vector<Command> mailCommands() {
    return {
        {"mail", "test", "ADRESA", 1, 1,
         [](Context& ctx, Args a) {
             // The account in force is the one saved last, as for the settings screen's test.
             ctx.system.settings.load(ctx.system.ports.printer);
             const bool sent = ctx.system.mails.sendTestMail(a[0]);
             ctx.out << ctx.system.mail.StavEmailu << "\n";
             return sent ? 0 : 1;
         },
         false},
        {"update", "check", "", 0, 0,
         [](Context& ctx, Args) {
             const auto versions = ctx.system.update.downloadUpdateVersions();
             if (!versions) {
                 ctx.err << "Adresa aktualizací není nastavena (UpdateURL v Nasazeni.cfg).\n";
                 return 1;
             }
             ctx.out << "Místní verze: " << versions->local << "\nVzdálená verze: " << versions->remote
                     << "\n";
             return 0;
         }},
    };
}

} // namespace valmorka::cli
