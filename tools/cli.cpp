#include "cli.h"

#include "app/clock.h"
#include "cli_context.h"
#include "receipt/cups_text_printer.h"
#include "receipt/file_text_printer.h"
#include "settings/secret_box.h"
#include "store/errors.h"

#include <iostream>
#include <memory>

namespace valmorka::cli {

namespace {

std::vector<Command> allCommands() {
    std::vector<Command> all;
    for (auto&& list : {storeCommands(), configCommands(), stockCommands(), tillCommands(), receiptCommands(),
                        mailCommands(), eetCommands()})
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

void printUsage(std::ostream& err) {
    err << "Použití: valmorka-cli [--data-dir ADRESÁŘ] PŘÍKAZ ...\n"
           "        valmorka-cli --version\n"
           "Příkazy:\n";
    for (const auto& c : allCommands())
        err << "  " << c.group << " " << c.name << " " << c.usage << "\n";
}

std::string czechMessage(const std::exception& e) {
    if (auto* w = dynamic_cast<const WriteError*>(&e)) return "Nelze zapsat do souboru " + w->path();
    if (dynamic_cast<const ConversionError*>(&e)) return std::string("Neplatná hodnota: ") + e.what();
    return e.what();
}

} // namespace

std::filesystem::path dataFile(Context& ctx, const std::string& relative) {
    const std::filesystem::path p(relative);
    if (relative.empty() || p.is_absolute())
        throw UsageError{"Soubor musí být zadán relativně k datovému adresáři."};
    for (const auto& part : p) {
        if (part == "..") throw UsageError{"Soubor musí ležet v datovém adresáři."};
    }
    return ctx.system.dataDir.root() / p;
}

int run(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
        std::ostream& err) {
    Options options;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version") {
            out << "Valmorka " << kVersion << "\n";
            return 0;
        }
        if ((a == "--data-dir" || a == "--print-to") && i + 1 < args.size()) {
            (a == "--data-dir" ? options.dataDir : options.printTo) = args[++i];
            continue;
        }
        if (a.starts_with("--")) {
            err << "Neznámý přepínač: " << a << "\n";
            printUsage(err);
            return 2;
        }
        break;
    }
    if (args.size() - i < 2) {
        printUsage(err);
        return 2;
    }
    const std::string& group = args[i];
    const std::string& name = args[i + 1];
    const Args rest(args.data() + i + 2, args.size() - i - 2);

    const auto commands = allCommands();
    const Command* command = nullptr;
    for (const auto& c : commands) {
        if (c.group == group && c.name == name) command = &c;
    }
    if (!command) {
        err << "Neznámý příkaz: " << group << " " << name << "\n";
        printUsage(err);
        return 2;
    }
    if (rest.size() < command->minArgs || rest.size() > command->maxArgs) {
        err << "Použití: valmorka-cli " << command->group << " " << command->name << " " << command->usage
            << "\n";
        return 2;
    }

    ConsoleDialogs dialogs(err);
    // Printing goes through CUPS, or into a file with --print-to.
    std::unique_ptr<TextPrinter> printer;
    if (options.printTo)
        printer = std::make_unique<FileTextPrinter>(*options.printTo);
    else
        printer = std::make_unique<CupsTextPrinter>();
    SystemClock clock;
    NoShell shell;
    AesSecretBox secrets(AesSecretBox::defaultKeyFile());
    NoHistory history;
    WaitWindowProxy wait;
    const std::filesystem::path dataDir(options.dataDir ? *options.dataDir : programDir);
    std::error_code ec;
    if (!std::filesystem::is_directory(dataDir, ec)) {
        err << "Datový adresář neexistuje: " << dataDir.string() << "\n";
        return 1;
    }
    try {
        System system(std::filesystem::absolute(dataDir), programDir,
                      Ports{dialogs, *printer, clock, shell, secrets, history, wait});
        Context ctx{system, dialogs, out, err, options};
        return command->run(ctx, rest);
    } catch (const UsageError& u) {
        err << u.message << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "Chyba: " << czechMessage(e) << "\n";
        return 1;
    }
}

DialogButton ConsoleDialogs::message(MessageKind, const std::string& text, DialogButtons buttons) {
    lastMessage = text;
    m_err << text << "\n";
    if (!questionAnswers.empty()) {
        const DialogButton answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    if (buttons & ButtonNo) return ButtonNo;
    if (buttons & ButtonCancel) return ButtonCancel;
    return ButtonOk;
}

std::string ConsoleDialogs::inputBox(const std::string&, const std::string&, const std::string& prefilled) {
    if (inputAnswers.empty()) return prefilled;
    std::string answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

} // namespace valmorka::cli
