/*
 * Handles waiting mail, a test mail and a look at the update versions from the command line, and
 * returns the table that binds these handlers to their command words. A handler works on the
 * shared system in the context, writes results to ctx.out and returns the exit code. The two mail
 * commands load the settings first, because sending depends on the account stored there.
 */
#include "cli_context.h"
#include "mail/mail_outbox.h"
#include "mail/mails.h"
#include "store/date_time.h"
#include "update/update_check.h"

namespace valmorka::cli {

namespace {

// The report and closing mails that wait; with --resend every one of them goes again first.
int queueCommand(Context& ctx, Args a) {
    const bool resend = !a.empty();
    if (resend && a[0] != "--resend") throw UsageError{"Nečekaný argument: " + a[0]};
    System& system = ctx.system;
    system.settings.load(system.ports.printer);
    if (resend) {
        std::vector<MailOutbox::Attempt> tries;
        // Fills tries with one entry per attempt, so that successes can be reported too, although
        // they may no longer be in the outbox.
        system.mailOutbox.resend(system.mails.mailTransport(), SIZE_MAX, false, &tries);
        for (const auto& t : tries) {
            ctx.out << (t.failure ? "Neodesláno" : "Odesláno") << ": „" << t.subject << "“";
            for (const auto& r : t.recipients)
                ctx.out << " " << r;
            if (t.failure) ctx.out << "\n  " << *t.failure;
            ctx.out << "\n";
        }
    }
    // Read after the resend, so the count and the list show what is still waiting now.
    const auto waiting = system.mailOutbox.list();
    ctx.out << "Čeká e-mailů: " << waiting.size() << "\n";
    size_t n = 0;
    for (const WaitingMail& w : waiting) {
        ctx.out << ++n << ". ";
        // An unreadable record still counts and takes a number, but only its file name is printed;
        // its other fields are not used.
        if (!w.readable) {
            ctx.out << "poškozený záznam " << w.file.string() << "\n";
            continue;
        }
        ctx.out << "uloženo " << formatDateTime("dd.mm.yyyy hh:nn:ss", localMomentOfUtc(w.keptAt)) << ", „"
                << w.subject << "“ pro";
        for (const auto& r : w.mail.recipients)
            ctx.out << " " << r;
        // Rounds up to whole kB: 1 byte and 1024 bytes both give 1, 1025 bytes give 2.
        ctx.out << ", " << (w.mail.bytes.size() + 1023) / 1024 << " kB\n";
    }
    // Waiting mail makes the command fail only after --resend; a plain listing returns 0 however
    // long the queue is.
    return resend && !waiting.empty() ? 1 : 0;
}

} // namespace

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
        {"mail", "queue", "[--resend]", 0, 1, queueCommand},
        {"update", "check", "", 0, 0,
         [](Context& ctx, Args) {
             const auto versions = ctx.system.update.downloadUpdateVersions();
             if (!versions) {
                 ctx.err << "Adresa aktualizací není nastavena (UpdateURL v Nasazeni.cfg).\n";
                 return 1;
             }
             // Both versions are only printed; the exit code is 0 whether they differ or not.
             ctx.out << "Místní verze: " << versions->local << "\nVzdálená verze: " << versions->remote
                     << "\n";
             return 0;
         }},
    };
}

} // namespace valmorka::cli
