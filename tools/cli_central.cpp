/*
 * Commands for the central database: creating its schema, sending the waiting records, showing the
 * state and fetching stock cards. Those that connect first go through conninfo(), which loads the
 * settings and either gives the connection string or prints why there is none, whereupon the
 * command returns 1.
 */
#include "cli_context.h"

#include "central/central_db.h"
#include "settings/central_settings.h"
#include "stock/card_csv.h"

namespace valmorka::cli {

namespace {

// The saved connection string; nothing (and a message) when none is set.
std::optional<std::string> conninfo(Context& ctx) {
    Settings& s = ctx.system.settings;
    s.load(ctx.system.ports.printer);
    // This test must come first: an unreadable secret also leaves the value empty, and the next
    // test would report it as never set.
    if (s.secretUnreadable("CentralniDB") && s.values.CentralniDB.empty()) {
        ctx.err << Settings::kUnreadableSecret << "\n";
        return std::nullopt;
    }
    if (s.values.CentralniDB.empty()) {
        ctx.err << "Centrální databáze není nastavena (CentralniDB).\n";
        return std::nullopt;
    }
    return s.values.CentralniDB;
}

int initCommand(Context& ctx, Args) {
    const auto db = conninfo(ctx);
    if (!db) return 1;
    CentralDatabase(*db).init();
    ctx.out << "Schéma centrální databáze je založeno.\n";
    return 0;
}

int pushCommand(Context& ctx, Args) {
    const auto db = conninfo(ctx);
    if (!db) return 1;
    // Relies on conninfo() having loaded the settings; the till and shop are taken from the same
    // values.
    const Config& c = ctx.system.settings.values;
    const CentralOutbox centre(ctx.system.dataDir, centralTillId(c));
    const CentralPush push = pushCentralOutbox(centre.outbox(), *db, centralShop(c));
    ctx.out << "Odesláno záznamů: " << push.sent << ", čeká: " << push.waiting << "\n";
    if (push.error) ctx.err << *push.error << "\n";
    // Success means an empty outbox: with 3 records sent and 2 still waiting the status is 1.
    return push.waiting == 0 ? 0 : 1;
}

int statusCommand(Context& ctx, Args) {
    // Doesn't use conninfo(), because a missing connection is a state to show here and not a
    // failure. The connection string is printed only in its masked form.
    Settings& s = ctx.system.settings;
    s.load(ctx.system.ports.printer);
    const Config& c = s.values;
    const CentralOutbox centre(ctx.system.dataDir, centralTillId(c));
    ctx.out << "Databáze: "
            << (c.CentralniDB.empty() ? std::string("nenastavena") : maskedConninfo(c.CentralniDB))
            << "\nPokladna: " << centre.tillId() << "\nČeká záznamů: " << centre.outbox().count() << "\n";
    return 0;
}

int pullCardsCommand(Context& ctx, Args) {
    const auto db = conninfo(ctx);
    if (!db) return 1;
    const ImportReport report = pullCentralCards(ctx.system.dataDir, *db, ctx.system.ports.work);
    // Rows with problems are listed one by one on standard error; the totals follow in any case,
    // and a single bad row makes the status 1.
    for (const auto& p : report.problems)
        ctx.err << "řádek " << p.line << ": " << p.reason << "\n";
    ctx.out << "Založeno karet: " << report.created << ", upraveno karet: " << report.updated
            << ", chybných řádků: " << report.problems.size() << "\n";
    return report.problems.empty() ? 0 : 1;
}

} // namespace

std::vector<Command> centralCommands() {
    return {
        {"central", "init", "", 0, 0, initCommand, false},
        {"central", "push", "", 0, 0, pushCommand},
        {"central", "status", "", 0, 0, statusCommand, false},
        {"central", "pull-cards", "", 0, 0, pullCardsCommand},
    };
}

} // namespace valmorka::cli
