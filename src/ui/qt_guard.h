#pragma once

#include <QObject>

#include <exception>
#include <string>
#include <utility>

namespace valmorka {

class ErrorLog;

// Errors that escape an event handler end in the daily error log and the program goes on. The
// application object catches what leaves an event; `guarded` catches at a signal's slot, where Qt
// itself cannot pass an exception on.
class ErrorReporter {
public:
    static void install(ErrorLog* log);
    static void report(const QObject* sender, const std::exception& error) noexcept;
    static void reportUnknown(const QObject* sender) noexcept;
    // "Form2.ZaplacenoBut": the object names from the window down to the sender.
    static std::string componentPath(const QObject* sender);
};

// Closed while the interface thread turns the event loop in the middle of an operation (background
// work, the waiting window's painting): meanwhile no guarded handler runs, so a timer tick cannot enter
// the core half-way through a sale. Input waits in the queue and arrives once the gate is open again.
class CoreGate {
public:
    static bool isOpen();
    class Closed {
    public:
        Closed();
        ~Closed();
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;
    };
};

template <typename F> auto guarded(const QObject* sender, F handler) {
    return [sender, handler = std::move(handler)](auto&&...) {
        if (!CoreGate::isOpen()) return;
        try {
            handler();
        } catch (const std::exception& e) {
            ErrorReporter::report(sender, e);
        } catch (...) {
            ErrorReporter::reportUnknown(sender);
        }
    };
}

} // namespace valmorka
