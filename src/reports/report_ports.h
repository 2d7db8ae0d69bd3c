#pragma once

#include "reports/closing_reports.h"

#include <functional>

namespace valmorka {

class Clock;
class DataDir;
class Dialogs;
class MailSender;
class Settings;
class TextPrinter;
class WaitWindow;

// Runs a long job to its end and passes on its error. The screens run it off the interface thread and
// show its progress while nothing else can be used; here it simply runs on the caller's thread.
class ProgressRunner {
public:
    virtual ~ProgressRunner() = default;
    virtual void run(const std::function<void(const Progress&)>& job) { job(Progress()); }
};

// What the closing and stock report screens work with.
struct ReportPorts {
    const DataDir& dataDir;
    Settings& settings; // the values in force, the printer lists, the mail account, the deployment
    Dialogs& dialogs;
    TextPrinter& printer;
    Clock& clock;
    WaitWindow& wait;
    MailSender& mail;
    ProgressRunner& runner;
};

} // namespace valmorka
