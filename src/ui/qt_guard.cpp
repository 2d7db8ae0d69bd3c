/*
 * Routes exceptions caught in handlers to one installed log and keeps the count that says whether
 * guarded handlers may run. Both are process-wide. Reports that arrive with no log set, or that
 * throw while being written, are dropped, since both report methods are noexcept.
 */
#include "ui/qt_guard.h"

#include "app/error_log.h"

#include <QMetaObject>

#include <vector>

namespace valmorka {

namespace {
ErrorLog* g_log = nullptr;
// A count rather than a flag, so closures nest: two live Closed objects make it 2, and the gate
// opens only once both are gone.
int g_gateClosed = 0; // interface thread only
} // namespace

bool CoreGate::isOpen() {
    return g_gateClosed == 0;
}

CoreGate::Closed::Closed() {
    ++g_gateClosed;
}

CoreGate::Closed::~Closed() {
    --g_gateClosed;
}

void ErrorReporter::install(ErrorLog* log) {
    g_log = log;
}

std::string ErrorReporter::componentPath(const QObject* sender) {
    std::vector<std::string> names;
    // Collected from the sender upwards, hence the reversed walk below; unnamed objects leave no
    // gap in the path.
    for (const QObject* o = sender; o; o = o->parent()) {
        if (!o->objectName().isEmpty()) names.push_back(o->objectName().toStdString());
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '.';
        path += *it;
    }
    return path;
}

void ErrorReporter::report(const QObject* sender, const std::exception& error) noexcept {
    if (!g_log) return;
    try {
        g_log->append(error, sender ? componentPath(sender) : std::string(),
                      sender ? sender->metaObject()->className() : "TApplication");
    } catch (...) {
    }
}

void ErrorReporter::reportUnknown(const QObject* sender) noexcept {
    if (!g_log) return;
    try {
        g_log->append("Exception", "Neznámá chyba", sender ? componentPath(sender) : std::string(),
                      sender ? sender->metaObject()->className() : "TApplication");
    } catch (...) {
    }
}

} // namespace valmorka
