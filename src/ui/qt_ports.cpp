#include "ui/qt_ports.h"

#include "store/errors.h"
#include "ui/qt_text.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace valmorka {

namespace {

class QtTicker : public Ticker {
public:
    explicit QtTicker(std::function<void()> tick) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
    }
    void setInterval(int milliseconds) override { m_timer.setInterval(milliseconds); }
    int interval() const override { return m_timer.interval(); }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Ticker> QtClock::makeTicker(std::function<void()> tick) {
    return std::make_unique<QtTicker>(std::move(tick));
}

QtTextPrinter::QtTextPrinter() = default;
QtTextPrinter::~QtTextPrinter() = default;

std::vector<std::string> QtTextPrinter::printerNames() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        names.push_back(ss(n));
    return names;
}

int QtTextPrinter::currentPrinterIndex() {
    if (!m_currentKnown) {
        // The current printer is the system default at the time it is first needed.
        m_current = QPrinterInfo::defaultPrinterName();
        m_currentKnown = true;
    }
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return static_cast<int>(names.indexOf(m_current));
}

void QtTextPrinter::makeSystemDefault(const std::string& name) {
    // CUPS keeps the user's default destination; the printer name is passed as one argument.
    const int rc = QProcess::execute(QStringLiteral("lpoptions"), {QStringLiteral("-d"), qs(name)});
    if (rc != 0) throw InOutError("Nelze nastavit výchozí tiskárnu " + name);
    // The new default is the program's current printer at once, so that what is printed next (the
    // small closing report after choosing the receipt printer) goes there.
    m_current = qs(name);
    m_currentKnown = true;
}

void QtTextPrinter::beginJob() {
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_pdf.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_pdf);
    } else {
        currentPrinterIndex();
        if (m_current.isEmpty()) {
            m_printer.reset();
            throw InOutError("Není nainstalována žádná tiskárna.");
        }
        m_printer->setPrinterName(m_current);
    }
    m_printer->setDocName(QStringLiteral("Valmorka"));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        m_painter.reset();
        m_printer.reset();
        throw InOutError("Tiskárnu nelze otevřít.");
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    m_painter->setFont(font);
    m_y = 0;
}

void QtTextPrinter::printLine(const std::string& line) {
    if (!m_painter) throw InOutError("Printing not in progress");
    const QFontMetrics metrics(m_painter->font(), m_printer.get());
    if (m_y + metrics.height() > m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height()) {
        m_printer->newPage();
        m_y = 0;
    }
    m_painter->drawText(0, m_y + metrics.ascent(), qs(line));
    m_y += metrics.lineSpacing();
}

void QtTextPrinter::endJob() {
    if (m_painter) m_painter->end();
    m_painter.reset();
    m_printer.reset();
}

bool QtShell::openDocument(const std::string& fileOrUrl) {
    const QString target = qs(fileOrUrl);
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return QDesktopServices::openUrl(url);
}

bool QtShell::startProgram(const std::filesystem::path& program) {
    return QProcess::startDetached(qs(program.string()), {});
}

std::vector<std::string> QtHistory::entries(const std::string& section, const std::string& key) {
    QSettings settings(QStringLiteral("Valmorka"), QStringLiteral("Valmorka"));
    std::vector<std::string> out;
    for (const QString& s : settings.value(qs(section + "/" + key)).toStringList())
        out.push_back(ss(s));
    return out;
}

void QtHistory::add(const std::string& section, const std::string& key, const std::string& value) {
    QSettings settings(QStringLiteral("Valmorka"), QStringLiteral("Valmorka"));
    QStringList list = settings.value(qs(section + "/" + key)).toStringList();
    list.removeAll(qs(value));
    list.prepend(qs(value));
    settings.setValue(qs(section + "/" + key), list);
}

} // namespace valmorka
