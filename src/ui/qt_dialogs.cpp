#include "ui/qt_dialogs.h"

#include "ui/qt_text.h"
#include "ui/touch_input_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace valmorka {

namespace {

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

QString captionFor(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return QStringLiteral("Chyba");
    case MessageKind::Warning:
        return QStringLiteral("Upozornění");
    case MessageKind::Information:
        return QStringLiteral("Informace");
    case MessageKind::Confirmation:
        return QStringLiteral("Potvrzení");
    case MessageKind::Plain:
        break;
    }
    return QStringLiteral("Valmorka");
}

} // namespace

DialogButton QtDialogs::message(MessageKind kind, const std::string& text, DialogButtons buttons) {
    QMessageBox box(dialogParent());
    box.setWindowTitle(captionFor(kind));
    box.setText(qs(text));
    switch (kind) {
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    struct Pair {
        DialogButton ours;
        QMessageBox::StandardButton qt;
        const char16_t* text;
    };
    const Pair pairs[] = {{ButtonYes, QMessageBox::Yes, u"Ano"},
                          {ButtonNo, QMessageBox::No, u"Ne"},
                          {ButtonOk, QMessageBox::Ok, u"OK"},
                          {ButtonCancel, QMessageBox::Cancel, u"Zrušit"}};
    for (const auto& p : pairs) {
        if (buttons & p.ours) box.addButton(p.qt)->setText(QString::fromUtf16(p.text));
    }
    if (buttons == ButtonNone) box.addButton(QMessageBox::Ok);
    const int result = box.exec();
    for (const auto& p : pairs) {
        if (result == p.qt) return p.ours;
    }
    return (buttons & ButtonNo) ? ButtonNo : (buttons & ButtonCancel) ? ButtonCancel : ButtonOk;
}

namespace {

std::string askTouch(const std::string& caption, const std::string& prompt, const std::string& prefilled,
                     TouchInputDialog::Keys keys) {
    TouchInputDialog dialog(qs(caption), qs(prompt), qs(prefilled), keys, dialogParent());
    return dialog.exec() == QDialog::Accepted ? ss(dialog.text()) : prefilled;
}

} // namespace

std::string QtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                const std::string& prefilled) {
    return askTouch(caption, prompt, prefilled, TouchInputDialog::Keys::Text);
}

std::string QtDialogs::numberBox(const std::string& caption, const std::string& prompt,
                                 const std::string& prefilled) {
    return askTouch(caption, prompt, prefilled, TouchInputDialog::Keys::Numeric);
}

std::optional<std::string> QtDialogs::saveFileName(const std::string& caption, const std::string& filter,
                                                   const std::string& defaultSuffix,
                                                   const std::string& initialName) {
    QFileDialog dialog(dialogParent(), qs(caption), QString(), qs(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(qs(defaultSuffix));
    if (!initialName.empty()) dialog.selectFile(qs(initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ss(dialog.selectedFiles().first());
}

std::optional<std::string> QtDialogs::openFileName(const std::string& caption, const std::string& filter,
                                                   const std::string& initialName) {
    const QString file =
        QFileDialog::getOpenFileName(dialogParent(), qs(caption), qs(initialName), qs(filter));
    if (file.isEmpty()) return std::nullopt;
    return ss(file);
}

std::optional<Colour> QtDialogs::chooseColour(Colour initial) {
    const QColor chosen =
        QColorDialog::getColor(QColor(redOf(initial), greenOf(initial), blueOf(initial)), dialogParent());
    if (!chosen.isValid()) return std::nullopt;
    return rgb(chosen.red(), chosen.green(), chosen.blue());
}

} // namespace valmorka
