/*
 * Answers the program's requests to the outside with fixed values, so that a measured call neither
 * waits for a person nor reaches a device. Questions get a refusal, an empty result or the text
 * that came in, and orders to print or remember are dropped. The port classes keep no state, so
 * calls may come in any order. The scratch directory is the one part that touches the disk, from
 * its constructor to its destructor.
 */
#include "bench_ports.h"

#include <unistd.h>

namespace valmorka::bench {

DialogButton NullDialogs::message(MessageKind, const std::string&, DialogButtons buttons) {
    // No wins whenever it is among the offered buttons; any other set gets Ok, even one without an
    // Ok button.
    return (buttons & ButtonNo) ? ButtonNo : ButtonOk;
}
std::string NullDialogs::inputBox(const std::string&, const std::string&, const std::string& prefilled) {
    return prefilled;
}
std::optional<std::string> NullDialogs::saveFileName(const std::string&, const std::string&,
                                                     const std::string&, const std::string&) {
    return std::nullopt;
}
std::optional<std::string> NullDialogs::openFileName(const std::string&, const std::string&,
                                                     const std::string&) {
    return std::nullopt;
}
std::optional<Colour> NullDialogs::chooseColour(Colour) {
    return std::nullopt;
}

std::vector<std::string> NullPrinter::printerNames() {
    return {};
}
int NullPrinter::currentPrinterIndex() {
    // Matches the empty list of names, in which no index is valid.
    return -1;
}
void NullPrinter::makeSystemDefault(const std::string&) {}
void NullPrinter::print(const PrintJob&) {}
void NullPrinter::printRaw(const std::string&, const std::string&) {}

bool NullShell::openDocument(const std::string&) {
    return false;
}
bool NullShell::startProgram(const std::filesystem::path&) {
    return false;
}

std::vector<std::string> NullHistory::entries(const std::string&, const std::string&) {
    return {};
}
void NullHistory::add(const std::string&, const std::string&, const std::string&) {}

std::string PlainSecrets::protect(const std::string& plain) {
    return plain;
}
std::optional<std::string> PlainSecrets::unprotect(const std::string& stored) {
    return stored;
}

ScratchDir::ScratchDir(const std::string& name)
    : path(std::filesystem::temp_directory_path() / ("valmorka-" + name + "-" + std::to_string(::getpid()))) {
    // Clears what a killed run with the same process id may have left. A failure here throws, so
    // no benchmark starts on a half-made directory.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace valmorka::bench
