#pragma once

namespace valmorka {

class BackgroundWork;
class Clock;
class DataDir;
class Dialogs;
class MailSender;
class Settings;
class TextPrinter;
class WaitWindow;

// What the closing and stock report screens work with.
struct ReportPorts {
    const DataDir& dataDir;
    Settings& settings; // the values in force, the printer lists, the mail account, the deployment
    Dialogs& dialogs;
    TextPrinter& printer;
    Clock& clock;
    WaitWindow& wait;
    MailSender& mail;
    BackgroundWork& work; // the generation and the mails run on it
};

} // namespace valmorka
