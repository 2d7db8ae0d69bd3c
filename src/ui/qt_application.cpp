#include "ui/qt_application.h"

#include "ui/qt_guard.h"

namespace valmorka {

ValmorkaApplication::ValmorkaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
