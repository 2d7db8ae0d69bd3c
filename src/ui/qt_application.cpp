#include "ui/qt_application.h"

#include "ui/input_guard.h"
#include "ui/qt_guard.h"
#include "ui/touch_style.h"

#include <QLibraryInfo>
#include <QLocale>

namespace valmorka {

ValmorkaApplication::ValmorkaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InputGuard::startClock();
    // Every control a finger hits, Qt's own dialogs' included, a fingertip big.
    setStyle(new TouchStyle);
    // No display name: Qt would append it to every window caption.
    setApplicationName(QStringLiteral("Valmorka"));
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    m_czechLoaded = m_qtCzech.load(QLocale(QLocale::Czech, QLocale::Czechia), QStringLiteral("qtbase"),
                                   QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (m_czechLoaded) installTranslator(&m_qtCzech);
}

bool ValmorkaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorReporter::report(receiver, e);
    } catch (...) {
        ErrorReporter::reportUnknown(receiver);
    }
    return false;
}

} // namespace valmorka
