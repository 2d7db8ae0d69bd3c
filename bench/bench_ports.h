/*
 * Declares ports for building a System in a benchmark without dialogs, printer, shell or stored
 * history, and a directory for its data. A benchmark creates the ports first, hands them over
 * together in Ports and drives the System as the till would. Calls that reach a port return at
 * once, which leaves the program's own work in the measured time.
 */
#pragma once

#include "app/system.h"

namespace valmorka::bench {

// Ports that answer nothing and show nothing, for measuring the core alone.
class NullDialogs : public Dialogs {
public:
    DialogButton message(MessageKind, const std::string&, DialogButtons) override;
    std::string inputBox(const std::string&, const std::string&, const std::string& prefilled) override;
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&,
                                            const std::string&) override;
    std::optional<std::string> openFileName(const std::string&, const std::string&,
                                            const std::string&) override;
    std::optional<Colour> chooseColour(Colour) override;
};

class NullPrinter : public TextPrinter {
public:
    std::vector<std::string> printerNames() override;
    int currentPrinterIndex() override;
    void makeSystemDefault(const std::string&) override;
    void print(const PrintJob&) override;
    void printRaw(const std::string&, const std::string&) override;
};

class NullShell : public Shell {
public:
    bool openDocument(const std::string&) override;
    bool startProgram(const std::filesystem::path&) override;
};

class NullHistory : public History {
public:
    std::vector<std::string> entries(const std::string&, const std::string&) override;
    void add(const std::string&, const std::string&, const std::string&) override;
};

// Stores text unchanged, so unprotect gives back exactly what protect was given, and no encryption
// is measured.
class PlainSecrets : public SecretBox {
public:
    std::string protect(const std::string& plain) override;
    std::optional<std::string> unprotect(const std::string& stored) override;
};

// A fresh directory under the system's temporary directory, removed again when the object goes.
struct ScratchDir {
    // The name must differ between objects alive in one process: a second one with the same name
    // empties the directory of the first.
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    // The destructor deletes whatever this names, so don't reassign it or copy the object.
    std::filesystem::path path;
};

} // namespace valmorka::bench
