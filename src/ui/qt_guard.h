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

template <typename F> auto guarded(const QObject* sender, F handler) {
    return [sender, handler = std::move(handler)](auto&&...) {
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
