/*
 * Runs the till from the command line: adding and removing goods, clearing, paying, storno and
 * showing the account, plus fetching the quick choices picture. Each till command starts with
 * selectAccount, which loads the settings, switches the till to the wanted account and returns the
 * remaining arguments. The handler then sets the till fields the screen would set and calls the
 * matching button method. Commands that change the account's content end with show; payment and
 * storno print the receipt lines instead.
 */
#include "cli_context.h"

#include "store/amount.h"
#include "store/atomic_file.h"
#include "store/record_file.h"
#include "till/checkout.h"
#include "till/till.h"

#include <regex>

namespace valmorka::cli {

namespace {

// "--account N" anywhere among the arguments; the rest stay in order.
std::vector<std::string> selectAccount(Context& ctx, Args args) {
    // With "123 2 --account 3" the account becomes 3 and the result is "123", "2". Account 1
    // applies when the switch is missing, and the last one wins when it is repeated.
    std::vector<std::string> rest;
    int account = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--account") {
            // The bounds test comes first, so a trailing --account with no value is refused
            // without reading past the end.
            if (i + 1 >= args.size() || (args[i + 1] != "1" && args[i + 1] != "2" && args[i + 1] != "3"))
                throw UsageError{"Účet musí být 1, 2 nebo 3."};
            // Steps over the value so that it doesn't land in rest, and turns its single digit
            // into a number: '3' - '0' is 3.
            account = args[++i][0] - '0';
        } else {
            rest.push_back(args[i]);
        }
    }
    // Happens after the whole scan, so a wrong account number throws before the till is touched.
    ctx.system.settings.load(ctx.system.ports.printer);
    ctx.system.till.selectAccount(account);
    return rest;
}

// The list entry without its formatting, as the screen shows it.
std::string plainText(const std::string& markup) {
    // Static, so the expression is compiled once and not for each entry.
    static const std::regex tags("<[^>]*>");
    std::string text = std::regex_replace(markup, tags, "");
    // Tags are removed before the entities are decoded, otherwise a decoded "<" could be taken for
    // the start of a tag. "&amp;" comes last so that "&amp;lt;" ends as "&lt;" and not as "<".
    for (const auto& [entity, ch] :
         {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, entity.size(), ch);
    }
    return text;
}

// "--cash AMOUNT" or "--card" of `till pay`; nothing when neither is given.
std::optional<PaymentChoice> paymentChoice(const std::vector<std::string>& args, const char* usage) {
    std::optional<PaymentChoice> choice;
    for (size_t i = 0; i < args.size(); ++i) {
        // Anything after a complete choice is refused, so --cash and --card can't be combined or
        // repeated.
        if (choice) throw UsageError{usage};
        if (args[i] == "--card") {
            choice = PaymentChoice{PaymentMethod::Card, std::nullopt};
        } else if (args[i] == "--cash" && i + 1 < args.size() && !args[i + 1].starts_with('-')) {
            // Typed as in the payment screen's field: "100", "47,60" or "47.60".
            choice = PaymentChoice{PaymentMethod::Cash, typedAmount(args[++i])};
        } else {
            throw UsageError{usage};
        }
    }
    return choice;
}

// Prints the entries in the order of UctenkaViditelna, which is the numbering that `till remove`
// expects, counted from 1.
int show(Context& ctx) {
    for (const auto& entry : ctx.system.till.UctenkaViditelna)
        ctx.out << plainText(entry) << "\n";
    ctx.out << "Celkem: " << ctx.system.till.CelkovaCena() << "\n";
    return 0;
}

} // namespace

std::vector<Command> tillCommands() {
    return {
        {"till", "add", "KÓD [MNOŽSTVÍ] [--account N]", 1, 4,
         [](Context& ctx, Args a) {
             const auto rest = selectAccount(ctx, a);
             if (rest.empty() || rest.size() > 2)
                 throw UsageError{"Použití: valmorka-cli till add KÓD [MNOŽSTVÍ] [--account N]"};
             Till& till = ctx.system.till;
             const std::string quantity = rest.size() > 1 ? rest[1] : "1";
             till.EAN = rest[0];
             // The quantity is given twice: in the till's field and as a queued answer, in case
             // the sale asks for it. All of this has to be in place before EANEnter.
             till.ProdejKusu = quantity;
             ctx.dialogs.inputAnswers.push_back(quantity);
             if (till.EANEnter() != SaleResult::Sold) return 1;
             return show(ctx);
         }},
        {"till", "remove", "ŘÁDEK [--account N]", 1, 3,
         [](Context& ctx, Args a) {
             const auto rest = selectAccount(ctx, a);
             if (rest.size() != 1) throw UsageError{"Použití: valmorka-cli till remove ŘÁDEK [--account N]"};
             Till& till = ctx.system.till;
             const auto line = parseProfileInteger(rest[0]);
             // Checks the parse result before using the number. The user counts from 1 and the
             // till from 0: with three lines "3" becomes index 2, while "0" and "4" are refused.
             if (!line || *line < 1 || *line > static_cast<int>(till.UctenkaViditelna.size())) {
                 ctx.err << "Účet nemá řádek " << rest[0] << ".\n";
                 return 1;
             }
             // The selection has to be set first, because the remove action takes no argument.
             till.UctenkaViditelnaIndex = *line - 1;
             till.OdebratButListekClick();
             return show(ctx);
         }},
        {"till", "clear", "[--account N]", 0, 2,
         [](Context& ctx, Args a) {
             if (!selectAccount(ctx, a).empty())
                 throw UsageError{"Použití: valmorka-cli till clear [--account N]"};
             ctx.system.till.VyprazdnitUcetButClick();
             return show(ctx);
         }},
        {"till", "pay", "[--cash ČÁSTKA | --card] [--account N]", 0, 4,
         [](Context& ctx, Args a) {
             const auto choice =
                 paymentChoice(selectAccount(ctx, a),
                               "Použití: valmorka-cli till pay [--cash ČÁSTKA | --card] [--account N]");
             // Without --cash or --card the choice is empty, which leaves the method undecided
             // here.
             ctx.system.checkout.ZaplacenoButClick(choice);
             for (const auto& line : ctx.system.receiptWindow.PosledniUctenka)
                 ctx.out << line << "\n";
             // Puts the receipt out before the wait below, which can take a while.
             ctx.out.flush();
             // The receipt mail, when every receipt is mailed, leaves before the program ends.
             ctx.system.mails.waitForBackgroundMail();
             return 0;
         }},
        {"till", "storno", "[--card] [--account N]", 0, 3,
         [](Context& ctx, Args a) {
             const char* usage = "Použití: valmorka-cli till storno [--card] [--account N]";
             const auto rest = selectAccount(ctx, a);
             if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "--card")) throw UsageError{usage};
             // An empty optional is passed unless --card was given, so cash is never named
             // explicitly here.
             ctx.system.checkout.StornoButClick(
                 rest.empty() ? std::nullopt : std::optional<PaymentMethod>(PaymentMethod::Card));
             for (const auto& line : ctx.system.receiptWindow.PosledniUctenka)
                 ctx.out << line << "\n";
             return 0;
         }},
        {"till", "show", "[--account N]", 0, 2,
         [](Context& ctx, Args a) {
             if (!selectAccount(ctx, a).empty())
                 throw UsageError{"Použití: valmorka-cli till show [--account N]"};
             return show(ctx);
         },
         false},
        {"quick-choices", "fetch", "SOUBOR", 1, 1,
         [](Context& ctx, Args a) {
             if (a[0].empty()) throw UsageError{"Chybí jméno souboru."};
             // The picture is fetched completely before the target is replaced, so a failed
             // download leaves an existing file alone.
             const auto picture = ctx.system.quickChoices.downloadPicture();
             if (!picture) {
                 ctx.err << "Obrázek rychlých voleb nelze stáhnout"
                         << (ctx.system.quickChoices.pictureUrl().empty() ? " (není nastavena adresa)." : ".")
                         << "\n";
                 return 1;
             }
             replaceFileAtomically(std::filesystem::path(a[0]), *picture);
             return 0;
         },
         false},
    };
}

} // namespace valmorka::cli
