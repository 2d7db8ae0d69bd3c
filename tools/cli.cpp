/*
 * Turns a command line into one call of a subsystem's command and its exit status. run() reads the
 * global switches, finds the Command by group and name, checks the number of arguments, chooses
 * and locks the data directory, recovers from an interrupted run, and only then builds the System
 * and calls the command. Wrong usage found on the way there returns 2 before the data directory is
 * opened. Commands report bad arguments by throwing UsageError and may fail with other exceptions;
 * the end of run() turns both into messages and statuses. ConsoleDialogs answers questions from
 * queued answers or defaults.
 */
#include "cli.h"

#include "app/install_layout.h"
#include "cli_context.h"
#include "ports/clock.h"
#include "receipt/cups_text_printer.h"
#include "receipt/file_text_printer.h"
#include "settings/secret_box.h"
#include "store/commit.h"
#include "store/data_lock.h"
#include "store/errors.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace valmorka::cli {

namespace {

// The order of the lists is the order of the usage text, and it also decides which command run()
// takes when two match.
std::vector<Command> allCommands() {
    std::vector<Command> all;
    for (auto&& list : {storeCommands(), configCommands(), stockCommands(), tillCommands(), receiptCommands(),
                        mailCommands(), reportCommands(), eetCommands(), centralCommands()})
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

std::string commandLine(const Command& c) {
    std::string line = c.group;
    if (!c.name.empty()) line += " " + c.name;
    if (!c.usage.empty()) line += " " + c.usage;
    return line;
}

// Every command, or only those of `group` when it is one.
void printUsage(std::ostream& err, const std::string& group = {}) {
    const auto all = allCommands();
    // An empty or unknown `group` falls back to the full list, so a mistyped group still shows
    // what exists.
    const bool known =
        std::any_of(all.begin(), all.end(), [&](const Command& c) { return c.group == group; });
    if (known) {
        err << "Použití:\n";
    } else {
        err << "Použití: valmorka-cli [--data-dir ADRESÁŘ] [--print-to SOUBOR] [--print-raw-to SOUBOR] "
               "PŘÍKAZ "
               "...\n"
               "        valmorka-cli --version\n"
               "Příkazy:\n";
    }
    for (const auto& c : all) {
        if (known && c.group != group) continue;
        err << (known ? "  valmorka-cli " : "  ") << commandLine(c) << "\n";
    }
}

std::string czechMessage(const std::exception& e) {
    if (auto* w = dynamic_cast<const WriteError*>(&e)) {
        const std::string reason = writeFailureReason(w->error());
        return "Nelze zapsat do souboru " + w->path() + (reason.empty() ? "" : " (" + reason + ")");
    }
    // Tested ahead of ConversionError, so an exception that is both keeps its own text without the
    // prefix.
    if (dynamic_cast<const InvalidConfigValue*>(&e)) return e.what();
    if (dynamic_cast<const ConversionError*>(&e)) return std::string("Neplatná hodnota: ") + e.what();
    return e.what();
}

} // namespace

std::filesystem::path dataFile(Context& ctx, const std::string& relative) {
    const std::filesystem::path p(relative);
    if (relative.empty() || p.is_absolute())
        throw UsageError{"Soubor musí být zadán relativně k datovému adresáři."};
    // A ".." is refused wherever it stands, even in "a/../b", which would stay inside.
    for (const auto& part : p) {
        if (part == "..") throw UsageError{"Soubor musí ležet v datovém adresáři."};
    }
    // A symbolic link inside the directory must not lead the file out of it.
    std::error_code ec;
    const auto root = std::filesystem::weakly_canonical(ctx.system.dataDir.root(), ec);
    const auto real = std::filesystem::weakly_canonical(ctx.system.dataDir.root() / p, ec);
    // The comparison goes by path components, so /data2 does not count as inside /data. With root
    // /data, the file /data/a.txt uses up the whole root and leaves "a.txt", which passes; a link
    // leading to /etc/x differs at the first name and is refused; "." leaves nothing after the
    // root and is refused too, since it names the directory itself.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (ec || r != root.end() || f == real.end()) throw UsageError{"Soubor musí ležet v datovém adresáři."};
    return ctx.system.dataDir.root() / p;
}

int run(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
        std::ostream& err) {
    Options options;
    size_t i = 0;
    // Global switches count only before the command: the first word without "--" ends this loop. A
    // switch given twice keeps its last value.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version") {
            out << "Valmorka " << kVersion << "\n";
            return 0;
        }
        if (a == "--data-dir" || a == "--print-to" || a == "--print-raw-to") {
            // The next word is the value whatever it looks like, even if it starts with "--"; only
            // a missing one is an error.
            if (i + 1 >= args.size()) {
                err << "Přepínač " << a
                    << (a == "--data-dir" ? " potřebuje adresář.\n" : " potřebuje soubor.\n");
                return 2;
            }
            (a == "--data-dir"   ? options.dataDir
             : a == "--print-to" ? options.printTo
                                 : options.printRawTo) = args[++i];
            continue;
        }
        if (a.starts_with("--")) {
            err << "Neznámý přepínač: " << a << "\n";
            printUsage(err);
            return 2;
        }
        break;
    }
    if (i >= args.size()) {
        printUsage(err);
        return 2;
    }
    const std::string& group = args[i];
    const auto commands = allCommands();
    const Command* command = nullptr;
    // The last match wins. A command of one word matches on its group alone, so the word after it
    // stays an argument.
    for (const auto& c : commands) {
        if (c.group == group && c.name.empty()) command = &c;
        if (c.group == group && i + 1 < args.size() && c.name == args[i + 1]) command = &c;
    }
    if (!command) {
        if (i + 1 < args.size())
            err << "Neznámý příkaz: " << group << " " << args[i + 1] << "\n";
        else
            err << "Neúplný příkaz: " << group << "\n";
        printUsage(err, group);
        return 2;
    }
    // A command whose usage names --print-to also takes it, and --print-raw-to, after its name
    // ("close-period --yes --print-to FILE").
    const bool printToAfter = command->usage.find("--print-to") != std::string::npos;
    std::vector<std::string> rest;
    // Skips the words that named the command: for "--data-dir /d config get KEY", i is 2 and the
    // name is not empty, so k starts at 4 and `rest` holds only KEY.
    for (size_t k = i + (command->name.empty() ? 1 : 2); k < args.size(); ++k) {
        // The switch and its file are taken out before the arguments are counted, so minArgs and
        // maxArgs don't include them. A switch with no word after it stays in `rest` and is
        // counted.
        if (printToAfter && (args[k] == "--print-to" || args[k] == "--print-raw-to") && k + 1 < args.size()) {
            (args[k] == "--print-to" ? options.printTo : options.printRawTo) = args[k + 1];
            ++k;
            continue;
        }
        rest.push_back(args[k]);
    }
    if (rest.size() < command->minArgs || rest.size() > command->maxArgs) {
        err << "Použití: valmorka-cli " << commandLine(*command) << "\n";
        return 2;
    }

    // The dialogs, printer, clock and other ports are made here, outside the try block, because
    // the System is built over them and must be destroyed first.
    ConsoleDialogs dialogs(err);
    // Printing goes to the printer the settings choose, or into files with --print-to and --print-raw-to;
    // then the system's printers are left alone too.
    const bool intoFiles = options.printTo || options.printRawTo;
    std::unique_ptr<TextPrinter> printer;
    if (intoFiles)
        printer = std::make_unique<FileTextPrinter>(options.printTo ? *options.printTo : *options.printRawTo);
    else
        printer = std::make_unique<CupsTextPrinter>();
    SystemClock clock;
    NoShell shell;
    AesSecretBox secrets(AesSecretBox::defaultKeyFile());
    NoHistory history;
    WaitWindowProxy wait;
    InlineWork work;
    std::string why;
    const auto chosen = chooseDataDir(options.dataDir, programDir, &why);
    if (!chosen) {
        err << why << "\n";
        return 1;
    }
    const std::filesystem::path dataDir = *chosen;
    std::error_code ec;
    if (!std::filesystem::is_directory(dataDir, ec)) {
        err << "Datový adresář neexistuje: " << dataDir.string() << "\n";
        return 1;
    }
    const std::filesystem::path root = std::filesystem::absolute(dataDir);
    DataDirLock lock;
    // A command that changes data stops below unless it gets the lock. One that only reads goes on
    // without it, but then skips the recovery. The lock is declared outside the try block, so it
    // outlives the System.
    const DataDirLock::Result locked =
        command->changesData ? lock.lockForChange(root) : lock.lockForReading(root);
    if (command->changesData && locked != DataDirLock::Result::Acquired) {
        err << DataDirLock::message(locked, root, false) << "\n";
        return 1;
    }
    try {
        // Recovery completes or drops half-done operations, so it runs only while this process
        // holds the lock; otherwise it could meddle with the work of the process that does. It
        // comes before the System is built, which therefore starts from recovered files.
        if (locked == DataDirLock::Result::Acquired) {
            const RecoveryReport recovered = recoverDataDir(DataDir(root));
            if (!recovered.completed.empty())
                err << "Dokončena operace přerušená při minulém běhu: " << recovered.completed << "\n";
            if (!recovered.dropped.empty())
                err << "Zrušena nedokončená operace z minulého běhu: " << recovered.dropped << "\n";
            if (recovered.temporaryFilesRemoved > 0)
                err << temporaryFilesText(recovered.temporaryFilesRemoved) << "\n";
            if (!recovered.notice.empty()) err << recovered.notice << "\n";
        }
        System system(root, programDir, Ports{dialogs, *printer, clock, shell, secrets, history, wait, work});
        if (intoFiles) {
            const auto path = [](const std::optional<std::string>& p) {
                return p ? std::optional<std::filesystem::path>(*p) : std::nullopt;
            };
            system.printer.printIntoFiles(path(options.printTo), path(options.printRawTo));
        }
        Context ctx{system, dialogs, out, err, options};
        return command->run(ctx, Args(rest.data(), rest.size()));
    } catch (const UsageError& u) {
        // UsageError does not derive from std::exception, so the handler below would not catch it.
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
    // Each message takes one queued answer, even a message with nothing to choose, so answers must
    // be queued in the order the messages will come.
    if (!questionAnswers.empty()) {
        const DialogButton answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    // With no answer queued, the most cautious button offered is chosen: No, then Cancel, then OK.
    // A question is thus declined unless a command queued its consent beforehand.
    if (buttons & ButtonNo) return ButtonNo;
    if (buttons & ButtonCancel) return ButtonCancel;
    return ButtonOk;
}

std::string ConsoleDialogs::inputBox(const std::string&, const std::string&, const std::string& prefilled) {
    // With nothing queued, the prefilled text is accepted as if the user had just confirmed it.
    if (inputAnswers.empty()) return prefilled;
    std::string answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

} // namespace valmorka::cli
