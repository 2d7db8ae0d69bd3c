#include "app/data_guard.h"
#include "app/install_layout.h"
#include "app/qt_screens.h"
#include "app/system.h"
#include "receipt/cups_text_printer.h"
#include "receipt/tform10.h"
#include "ui/qt_application.h"
#include "ui/qt_background_work.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_ports.h"
#include "ui/qt_text.h"

#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>

#include <iostream>

using namespace valmorka;

int main(int argc, char** argv) {
    ValmorkaApplication app(argc, argv);
    QApplication::setApplicationVersion(qs(kVersion));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Valmorka – pokladní systém"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"), QStringLiteral("Datový adresář."),
                                           QStringLiteral("ADRESÁŘ"));
    parser.addOption(dataDirOption);
    parser.process(app);

    const QString programDir = QCoreApplication::applicationDirPath();
    std::string why;
    const auto chosen = chooseDataDir(
        parser.isSet(dataDirOption) ? std::optional(ss(parser.value(dataDirOption))) : std::nullopt,
        ss(programDir), &why);
    if (!chosen) {
        std::cerr << why << "\n";
        QMessageBox::critical(nullptr, QStringLiteral("Valmorka"), qs(why));
        return 1;
    }
    const QString dataDir = QDir(qs(chosen->string())).absolutePath();
    if (!QDir(dataDir).exists()) {
        std::cerr << "Datový adresář neexistuje: " << ss(dataDir) << "\n";
        return 1;
    }

    QtDialogs dialogs;
    // A command of valmorka-cli that is running gets a few seconds to finish.
    AppDataDir data = openDataDirForApp(ss(dataDir), std::chrono::seconds(10));
    if (!data.refusal.empty()) {
        std::cerr << data.refusal << "\n";
        dialogs.showError(data.refusal);
        return 1;
    }
    // Receipts go through the same printer as valmorka-cli's; Qt prints only the paginated reports.
    CupsTextPrinter printer;
    QtClock clock;
    QtShell shell;
    AesSecretBox secrets(AesSecretBox::defaultKeyFile());
    QtHistory history;
    WaitWindowProxy wait;
    QtBackgroundWork work;
    System system(ss(dataDir), ss(programDir),
                  Ports{dialogs, printer, clock, shell, secrets, history, wait, work});
    logRecovery(system.errorLog, data.recovery);
    system.lifecycle.tellWhenShown(data.recovery.notice);
    try {
        Screens screens(system);
        wait.target = screens.form10();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Valmorka"), qs(e.what()));
        return 1;
    }
}
