#pragma once

#include "store/changes.h"

#include "ui/small_screen.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace valmorka {

class Clock;
class Dialogs;
class MailSender;
class Mails;
class ReceiptPrinting;
class Settings;
class Shell;
class TextPrinter;
class TouchStyle;

// The settings screen. Its fields show the configuration in force (Settings::values): every
// edit goes there at once, and every load or program change of the values refreshes the fields.
class TForm6 : public SmallScreen {
    Q_OBJECT
public:
    TForm6(Settings& settings, Mails& mails, const MailSender& mail, ReceiptPrinting& printing,
           Dialogs& dialogs, Shell& shell, Clock& clock, TextPrinter& printer, ShowTill showTill);
    ~TForm6() override;

    QTabWidget* TABPager() const { return m_pager; }

    void NacistKonfiguraciClick();
    void UlozitKonfiguraciClick();
    void MatematickyOdpocetClick();
    void PosilatUctenkyEmailemClick();
    void DefaultniKoeficientyClick();
    void BralixServerClick();
    void TestEmailuButClick();
    void OdeslatUcetEmailemButClick();
    // "Zkušební tisk": the printer test; a failure is shown.
    void ZkusebniTiskClick();
    // Opens the page "E-Mail" (the start-up mail question).
    void showEmailPage();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildEetPage();
    QWidget* buildPrinterPage();
    QWidget* buildEmailPage();
    QWidget* buildBehaviourPage();
    QWidget* buildBottomPanel();
    QGridLayout* buildReceiptPrinterRows(QWidget* page);

    // Field makers: each binds its widget to a field of the configuration in force.
    QLineEdit* textField(QWidget* page, const char* name, std::string& field);
    QLineEdit* numberField(QWidget* page, const char* name, std::string& field);
    QCheckBox* tickBox(QWidget* page, const char* name, const QString& caption, bool& field);
    QSpinBox* spinField(QWidget* page, const char* name, int& field); // the key's range
    QComboBox* printerList(QWidget* page, const char* name, int& field);
    // One of a few numbered choices, shown by their captions.
    QComboBox* choiceList(QWidget* page, const char* name, int& field,
                          const std::vector<std::pair<int, QString>>& choices);
    QPushButton* button(QWidget* page, const char* name, const QString& caption,
                        std::function<void()> onClick);
    QLabel* caption(QWidget* page, const QString& text);

    void refresh();
    void updateEnabled();
    void chooseCertificate();
    void explainRefusedSave(const std::string& key);

    Settings& m_settings;
    Mails& m_mails;
    const MailSender& m_mail;
    ReceiptPrinting& m_printing;
    Dialogs& m_dialogs;
    Shell& m_shell;
    Clock& m_clock;
    TextPrinter& m_printer;
    TouchStyle* m_touchStyle; // fingertip-sized tick boxes and spin box arrows
    Changes::Subscription m_settingsShown;
    bool m_refreshing = false;
    std::vector<std::function<void()>> m_refreshers;

    QTabWidget* m_pager = nullptr;
    QWidget* m_eetTab = nullptr;
    QWidget* m_printerTab = nullptr;
    QWidget* m_emailTab = nullptr;
    QCheckBox* m_pouzivatEet = nullptr;
    QLabel* m_interfaceLabel = nullptr;
    std::vector<QWidget*> m_v3Rows; // DIČ, premises: version 3
    std::vector<QWidget*> m_v4Rows; // EIČ, registered unit: EET 2.0
    QLineEdit* m_certUser = nullptr;
    QRadioButton* m_testovaci = nullptr;
    QRadioButton* m_ostry = nullptr;
    QCheckBox* m_matematickyOdpocet = nullptr;
    std::vector<QWidget*> m_coefficientFields;
    QCheckBox* m_posilatUctenky = nullptr;
    QLineEdit* m_adresaUctenky = nullptr;
    QPushButton* m_receiptMailTest = nullptr;
    QLineEdit* m_smtpPort = nullptr;
    QLineEdit* m_ePor = nullptr;
    QComboBox* m_escPosTarget = nullptr;
    std::vector<QWidget*> m_escPosOnly; // what only an ESC/POS printer has
    QLabel* m_contact = nullptr;
};

} // namespace valmorka
