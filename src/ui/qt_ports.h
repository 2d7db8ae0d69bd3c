#pragma once

#include "ports/clock.h"
#include "ports/history.h"
#include "ports/shell.h"
#include "ports/text_printer.h"

#include <QString>

#include <memory>

class QPainter;
class QPrinter;

namespace valmorka {

// Prints plain text lines in the fixed-pitch system font through QPrinter, on the program's current
// printer: the system default when first asked, or a PDF file when one is set (tests, preview).
class QtTextPrinter : public TextPrinter {
public:
    QtTextPrinter();
    ~QtTextPrinter() override;

    void setOutputPdf(const QString& file) { m_pdf = file; }

    std::vector<std::string> printerNames() override;
    int currentPrinterIndex() override;
    void makeSystemDefault(const std::string& name) override;
    void beginJob() override;
    void printLine(const std::string& line) override;
    void endJob() override;

private:
    QString m_pdf;
    QString m_current;
    bool m_currentKnown = false;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_y = 0;
};

// The local clock with QTimer tickers.
class QtClock : public SystemClock {
public:
    std::unique_ptr<Ticker> makeTicker(std::function<void()> tick) override;
};

class QtShell : public Shell {
public:
    bool openDocument(const std::string& fileOrUrl) override;
    bool startProgram(const std::filesystem::path& program) override;
};

// Kept with QSettings under the user's configuration.
class QtHistory : public History {
public:
    std::vector<std::string> entries(const std::string& section, const std::string& key) override;
    void add(const std::string& section, const std::string& key, const std::string& value) override;
};

} // namespace valmorka
