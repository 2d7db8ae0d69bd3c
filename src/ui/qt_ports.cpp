/*
 * Backs the program's ticker, shell and history interfaces with Qt classes. Each ticker owns its
 * timer, while the history opens its settings afresh on every call and so holds no state between
 * calls.
 */
#include "ui/qt_ports.h"

#include "ui/qt_text.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace valmorka {

namespace {

class QtTicker : public Ticker {
public:
    explicit QtTicker(std::function<void()> tick) {
        // The timer is also the context object, so the connection ends with it and no tick can
        // follow the ticker's destruction.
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

bool QtShell::openDocument(const std::string& fileOrUrl) {
    const QString target = qs(fileOrUrl);
    // An existing file wins; other text is read as something a user typed, so an address without a
    // scheme still gets one.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return QDesktopServices::openUrl(url);
}

bool QtShell::startProgram(const std::filesystem::path& program) {
    // True means only that the program started; it runs on independently and its exit code is not
    // seen.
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
    // Removing first keeps each value once, newest in front: adding B to A, B, C gives B, A, C.
    list.removeAll(qs(value));
    list.prepend(qs(value));
    settings.setValue(qs(section + "/" + key), list);
}

} // namespace valmorka
