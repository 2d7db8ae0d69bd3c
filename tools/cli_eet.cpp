/*
 * Commands for EET: computing control codes, verifying a saved answer, sending a sale, printing a
 * signed request and handling the queue of waiting sales. Each parses its arguments with the local
 * Options and turns texts into numbers and moments with the strict helpers, whose UsageError ends
 * as status 2. "codes" and "verify" work on what the arguments name, while the others load the
 * settings and go through system.eetSubmission. The clock and the settings decide which EET
 * version applies to a sale, and "send" then reads the outcome from the shared system.eet.
 */
#include "cli_context.h"

#include "eet/eet_comp.h"
#include "eet/eet_errors.h"
#include "eet/eet_messages.h"
#include "eet/eet_signer.h"
#include "receipt/eet_queue.h"
#include "receipt/eet_submission.h"
#include "receipt/vat_sums.h"
#include "store/date_time.h"

#include <openssl/crypto.h>

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

namespace valmorka::cli {

namespace {

// "--name value" pairs and "--flag" switches, in any order; `positional` takes the rest.
struct Options {
    // Inside this unnamed namespace the name hides cli::Options, the global switches that Context
    // carries.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> positional;

    Options(Args args, const std::set<std::string>& withValue, const std::set<std::string>& switches) {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // The word after such a switch is its value whatever it looks like, so the "-" of
            // --password gets through. A repeated switch keeps the last value.
            if (withValue.count(a)) {
                if (i + 1 >= args.size()) throw UsageError{"Chybí hodnota přepínače " + a + "."};
                values[a] = args[++i];
            } else if (switches.count(a)) {
                flags.insert(a);
            } else if (a.starts_with("--")) {
                throw UsageError{"Neznámý přepínač: " + a};
            } else {
                positional.push_back(a);
            }
        }
    }
    const std::string& required(const std::string& name) const {
        const auto it = values.find(name);
        if (it == values.end()) throw UsageError{"Chybí přepínač " + name + "."};
        return it->second;
    }
};

std::string readFile(const std::filesystem::path& file, const std::string& what) {
    std::error_code ec;
    // A missing file gets a message that says which file it was; `what` is the Czech name put into
    // it.
    if (!std::filesystem::exists(file, ec))
        throw EEETSignerException("Nenalezen soubor " + what + ": " + file.string() + ".");
    return readCertificateFile(file, "Soubor " + what);
}

// "236.00" or "236,00", whatever the locale.
double amountArgument(std::string text) {
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    double value = 0;
    // from_chars ignores the locale and stops at the first character it can't use, so the end is
    // checked as well: "236,00" becomes 236.00 and passes, while "1,234.50" becomes "1.234.50",
    // stops at the second point and is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw UsageError{"Neplatná částka: " + text};
    return value;
}

int32_t integerArgument(const std::string& text) {
    int32_t value = 0;
    // Refuses trailing text such as "12a" and numbers beyond 32 bits such as 2147483648.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw UsageError{"Neplatné číslo: " + text};
    return value;
}

// "YYYY-MM-DDTHH:MM:SS" on the local clock.
LocalDateTime localMomentArgument(const std::string& text) {
    // The length of 19 leaves no room for a zone offset or fractions of a second. Together with
    // the format check it fixes where each field stands, which the cut below depends on: in
    // "2026-03-05T14:07:09" the month is at 5 and the hour at 11.
    if (text.size() != 19 || !isXmlSchemaDateTime(text)) throw UsageError{"Neplatné datum a čas: " + text};
    const auto field = [&text](size_t pos, size_t n) { return std::stoi(text.substr(pos, n)); };
    return LocalDateTime{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2), 0};
}

// A password given as "-" is read from standard input, so that it need not stand in the process list.
std::string passwordArgument(const std::string& given) {
    if (given != "-") return given;
    std::string line;
    std::getline(std::cin, line);
    // Input with Windows line ends leaves a carriage return after getline, which would otherwise
    // become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int codes(Context& ctx, Args args) {
    const Options o(
        args,
        {"--cert", "--password", "--dic", "--provozovna", "--pokladna", "--cislo", "--datum", "--celkem"},
        {});
    // The command takes exactly 16 words, eight switches with their values. A switch given twice
    // also makes 16, so required() still has to find the one that is missing.
    if (!o.positional.empty()) throw UsageError{"Nečekaný argument: " + o.positional.front()};
    TrzbaDataType data;
    data.dic_popl = o.required("--dic");
    data.id_provoz = integerArgument(o.required("--provozovna"));
    data.id_pokl = o.required("--pokladna");
    data.porad_cis = o.required("--cislo");
    try {
        // A malformed date is the caller's mistake, so the XML exception is turned into UsageError
        // and the status becomes 2 instead of 1.
        data.dat_trzby.setText(o.required("--datum"));
    } catch (const EEETXMLException& e) {
        throw UsageError{e.what()};
    }
    data.celk_trzba = FormatCastka(amountArgument(o.required("--celkem")));
    std::string password = passwordArgument(o.required("--password"));
    TEETSigner signer;
    signer.LoadPFXCertFromFile(o.required("--cert"), password);
    OPENSSL_cleanse(password.data(), password.size());
    signer.setActive(true);
    const ControlCodes c = computeControlCodes(signer, eetInterfaceV3().pkpPlaintext(data));
    ctx.out << "PKP: " << c.pkp << "\nBKP: " << c.bkp << "\n";
    return 0;
}

int verify(Context& ctx, Args args) {
    const Options o(args, {"--at", "--trusted", "--root"}, {});
    if (o.positional.size() != 1)
        throw UsageError{
            "Použití: valmorka-cli eet verify SOUBOR [--at ČAS] [--trusted SOUBOR --root SOUBOR]"};
    // Each count is 0 or 1, so this refuses one switch without the other; a given certificate is
    // never paired with a default one.
    if (o.values.count("--trusted") != o.values.count("--root"))
        throw UsageError{"Přepínače --trusted a --root patří k sobě."};
    const std::string answerXml = readFile(o.positional[0], "odpovědi");
    // An answer of EET 2.0 is checked against its own signer's certificates.
    const EetVersion version = answerVersion(answerXml).value_or(EetVersion::V3);
    const EetCertificateFiles defaults =
        eetCertificateFiles(version, ctx.system.dataDir, ctx.system.settings.deployment());
    const std::filesystem::path trusted =
        o.values.count("--trusted") ? std::filesystem::path(o.values.at("--trusted")) : defaults.trusted;
    const std::filesystem::path root =
        o.values.count("--root") ? std::filesystem::path(o.values.at("--root")) : defaults.root;
    TrustedCertificates anchors;
    anchors.add(readFile(trusted, "TrustedCertFile"));
    anchors.add(readFile(root, "RootCertFile"));
    // Stays empty without --at. The argument is local time and is converted to UTC seconds here.
    std::optional<int64_t> at;
    if (o.values.count("--at")) at = utcSecondsOf(localMomentArgument(o.values.at("--at")));

    const VerifiedAnswer read = readVerifiedAnswer(answerXml, anchors, at, eetInterface(version));
    // The confirmation code is printed only under a valid signature, but an error in the answer is
    // shown either way. The status speaks of the signature alone: a validly signed answer that
    // carries an error still gives 0.
    const std::string code = confirmationCodeOf(read.answer);
    if (!code.empty() && read.signatureValid)
        ctx.out << (version == EetVersion::V4 ? "POK: " : "FIK: ") << code << "\n";
    if (const auto& error = errorOf(read.answer))
        ctx.out << "Chyba : " << error->kod << " - " << error->Text << "\n";
    if (version == EetVersion::V4 && confirmationTestOf(read.answer).value_or(false))
        ctx.out << "Potvrzení testovacího prostředí (test=\"true\").\n";
    if (!read.signatureValid) {
        ctx.err << "Podpis odpovědi není platný: " << read.why << "\n";
        return 1;
    }
    ctx.out << "Podpis odpovědi je platný.\n";
    return 0;
}

std::string describe(const QueuedSale& s, int64_t nowUtc) {
    const auto orUnknown = [](const std::string& text) { return text.empty() ? std::string("?") : text; };
    std::string line = std::string(s.version == EetVersion::V4 ? "EET 2.0 " : "") + "Účtenka " +
                       orUnknown(s.receiptNumber()) + ", " + orUnknown(s.saleMoment()) + ", " +
                       orUnknown(s.total()) + " Kč, pokusů: " + std::to_string(s.tries);
    // An incomplete file ends the line here, with "?" for each field that is empty and the file's
    // name so that it can be found.
    if (!s.complete) return line + ", soubor je neúplný: " + s.file.filename().string();
    if (s.refused()) line += ", služba ji odmítla";
    // The Czech sentence in the line, the technical detail on a line of its own under it.
    const size_t details = s.lastError.find('\n');
    if (!s.lastError.empty()) line += " (" + s.lastError.substr(0, details) + ")";
    // Whole hours, rounded down: 7199 seconds give 1 h. A sale dated after the clock counts as 0
    // h, and one whose moment can't be read gets no waiting time.
    if (const auto moment = utcSecondsOfText(s.saleMoment()))
        line += ", čeká " + std::to_string(std::max<int64_t>(0, nowUtc - *moment) / 3600) + " h";
    if (details != std::string::npos) line += "\n    " + s.lastError.substr(details + 1);
    return line;
}

int send(Context& ctx, Args args) {
    const Options o(args, {"--celkem"}, {"--overeni", "--offline"});
    if (!o.positional.empty()) throw UsageError{"Nečekaný argument: " + o.positional.front()};
    const double total = amountArgument(o.required("--celkem"));
    System& system = ctx.system;
    system.settings.load(system.ports.printer);
    // Empty when no EET version applies at this moment; the messages below tell apart EET switched
    // off, ended for good, and ended until EET 2.0 starts.
    const auto version = system.settings.eetVersionAt(system.ports.clock.now());
    if (!version) {
        // A ticked box past the end of the records would otherwise be told to untick what is ticked.
        const int64_t from = system.settings.deployment().eet2From;
        if (!system.settings.values.PouzivatEET)
            ctx.err << "EET se nepoužívá (PouzivatEET v nastavení).\n";
        else if (from == 0)
            ctx.err << "EET se již nepoužívá: evidence tržeb skončila (EETKonec v Nasazeni.cfg).\n";
        else
            ctx.err
                << "EET se nyní nepoužívá: evidence tržeb skončila (EETKonec v Nasazeni.cfg), EET 2.0 začne "
                << formatDateTime("d. m. yyyy H:nn", localMomentOfUtc(from)) << " (EET2Od v Nasazeni.cfg).\n";
        return 1;
    }
    // Both flags must be set before the submission, which is given neither of them as an argument.
    system.eet.Overeni = o.flags.count("--overeni") > 0;
    system.eet.OFFLine = o.flags.count("--offline") > 0;
    // A reference, not a copy: the labels, result and messages read below are those the submission
    // leaves in system.eet.
    const EetState& eet = system.eet;
    if (*version == EetVersion::V4) {
        // Thrown before anything is registered, so no sale is left behind.
        if (eet.OFFLine)
            throw UsageError{"EET 2.0 nemá offline režim: zprávu bez odeslání vypíše eet request."};
        system.eetSubmission.registerV4("", {}, false, total);
        ctx.out << "Číslo účtenky: " << system.settings.values.ePor << "\n";
        if (!eet.labels.POK.empty()) ctx.out << "POK: " << eet.labels.POK << "\n";
        for (const std::string& line : eet.mInfo) {
            if (line.starts_with("UserCertValid")) ctx.out << line << "\n";
        }
        if (!eet.result.Varovani.empty()) ctx.out << "Varování:\n" << eet.result.Varovani;
        if (!eet.labels.POK.empty()) return 0;
        if (eet.result.ErrorCode != 0 || !eet.result.ChybaPopis.empty())
            ctx.out << "ErrorCode: " << eet.result.ErrorCode << "\nChybaPopis: " << eet.result.ChybaPopis
                    << "\n";
        if (eet.registration == EetRegistration::Queued)
            ctx.err << "Tržba čeká ve frontě EET na další odeslání.\n";
        // Without a POK, only a verification message (--overeni) that ended with no error counts
        // as success. A real sale without a POK gives 1 even when it is safely in the queue, so a
        // script can tell that it is not confirmed yet.
        return eet.Overeni && eet.result.ErrorCode == 0 ? 0 : 1;
    }
    // A sale of this total alone: no VAT breakdown is known.
    system.vat = VatSums{};
    // This path takes the amount from system.vat, whereas registerV4 above gets it as an argument.
    system.vat.Celk_trzba = total;
    system.eetSubmission.OdeslatPrimoClick(false);
    ctx.out << "Číslo účtenky: " << system.settings.values.ePor << "\n";
    if (!eet.labels.FIK.empty()) ctx.out << "FIK: " << eet.labels.FIK << "\n";
    ctx.out << "BKP: " << eet.labels.BKP << "\nPKP: " << eet.labels.PKP << "\n";
    for (const std::string& line : eet.mInfo) {
        if (line.starts_with("UserCertValid")) ctx.out << line << "\n";
    }
    if (!eet.labels.FIK.empty()) return 0;
    if (eet.result.ErrorCode != 0 || !eet.result.ChybaPopis.empty())
        ctx.out << "ErrorCode: " << eet.result.ErrorCode << "\nChybaPopis: " << eet.result.ChybaPopis << "\n";
    // Reached only without a FIK. Offline, success needs a PKP, since no answer is expected;
    // online, only a verification message may succeed without a FIK. An ordinary sale with
    // ErrorCode 0 but no FIK is therefore not done, and if it has a PKP the message about the
    // queue follows.
    const bool done = eet.result.ErrorCode == 0 && (eet.OFFLine ? !eet.labels.PKP.empty() : eet.Overeni);
    if (!done && !eet.OFFLine && !eet.Overeni && !eet.labels.PKP.empty())
        ctx.err << "Tržba čeká ve frontě EET na další odeslání.\n";
    return done ? 0 : 1;
}

int request(Context& ctx, Args args) {
    const Options o(args, {"--celkem"}, {"--overeni"});
    if (!o.positional.empty()) throw UsageError{"Nečekaný argument: " + o.positional.front()};
    const double total = amountArgument(o.required("--celkem"));
    System& system = ctx.system;
    system.settings.load(system.ports.printer);
    const auto version = system.settings.eetVersionAt(system.ports.clock.now());
    if (!version) {
        ctx.err << "EET se nyní nepoužívá: není co podepsat.\n";
        return 1;
    }
    // Uses the version valid now, as "send" does, but only builds and signs the message.
    const auto xml = system.eetSubmission.signedRequest(*version, total, o.flags.count("--overeni") > 0);
    if (!xml) {
        for (const std::string& line : system.eet.mInfo)
            ctx.err << line << "\n";
        return 1;
    }
    // Nothing but the XML goes to standard output, not even a line end, so it can be redirected
    // into a file as it is.
    ctx.out << *xml;
    return 0;
}

int queue(Context& ctx, Args args) {
    const Options o(args, {}, {"--resend"});
    if (!o.positional.empty()) throw UsageError{"Nečekaný argument: " + o.positional.front()};
    System& system = ctx.system;
    system.settings.load(system.ports.printer);
    if (o.flags.count("--resend")) {
        // Counted before the resend, so that one call is given the whole queue as its limit.
        const size_t waiting = system.eetSubmission.queue().list().size();
        const EetResendOutcome r = system.eetSubmission.resendWaitingSales(waiting, true);
        // With no version valid now the comparison is false and the label falls back to FIK.
        const bool v4 = system.settings.eetVersionAt(system.ports.clock.now()) == EetVersion::V4;
        ctx.out << "Potvrzeno: " << r.confirmed << (v4 ? ", bez POK: " : ", bez FIK: ") << r.failed << "\n";
    }
    // Listed again after a resend, so the count and the lines show what is still waiting.
    const auto sales = system.eetSubmission.queue().list();
    const int64_t now = utcSecondsOf(system.ports.clock.now());
    ctx.out << "Čeká tržeb: " << sales.size() << "\n";
    for (const QueuedSale& s : sales)
        ctx.out << describe(s, now) << "\n";
    if (const auto oldest = system.eetSubmission.oldestWaitingSale();
        oldest && now - *oldest > kEetOverdueSeconds)
        ctx.out << kEetOverdueWarning << "\n";
    // Sales left over are a failure only after --resend; plain listing gives 0 however many wait.
    return o.flags.count("--resend") && !sales.empty() ? 1 : 0;
}

} // namespace

// The two numbers limit the words after the command's name: "verify" takes a file and up to three
// switches with values, 1 + 3 × 2 = 7. "send", "request" and "queue" leave changesData at its
// default, so they need the data directory's lock.
std::vector<Command> eetCommands() {
    return {
        {"eet", "codes",
         "--cert SOUBOR --password HESLO|- --dic DIČ --provozovna N --pokladna ID --cislo ČÍSLO "
         "--datum RRRR-MM-DDTHH:MM:SS±hh:mm --celkem ČÁSTKA",
         16, 16, codes, false},
        {"eet", "verify", "SOUBOR [--at RRRR-MM-DDTHH:MM:SS] [--trusted SOUBOR --root SOUBOR]", 1, 7, verify,
         false},
        {"eet", "send", "--celkem ČÁSTKA [--overeni] [--offline]", 2, 4, send},
        {"eet", "request", "--celkem ČÁSTKA [--overeni]", 2, 3, request},
        {"eet", "queue", "[--resend]", 0, 1, queue},
    };
}

} // namespace valmorka::cli
