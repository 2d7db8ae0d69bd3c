/*
 * Puts messages, questions and requests for input before the operator as modal Qt windows and
 * turns the outcome back into the program's own types. The path is the same throughout: a
 * KeyboardBack notes who has the keyboard, the dialog is built over the active window, and exec()
 * blocks until it closes. `message` goes through `ask`, and the two touch input boxes share
 * `askTouch`. A refused request for input gives an empty optional, except in `inputBox`, which
 * hands back the text it was given.
 */
#include "ui/qt_dialogs.h"

#include "ui/input_guard.h"
#include "ui/payment_dialog.h"
#include "ui/qt_text.h"
#include "ui/screen_area.h"
#include "ui/touch_colour_dialog.h"
#include "ui/touch_field.h"
#include "ui/touch_input_dialog.h"
#include "ui/touch_style.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace valmorka {

namespace {

// Null when no window of the program is active; the dialog then opens without a parent, as a
// window of its own.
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

// The window that had the keyboard before a box gets it back once the box is gone: the till's code
// field, where the next scan goes, and not the window that happens to lie on top.
class KeyboardBack {
public:
    // Both are noted at construction, so the object has to exist before the dialog is shown;
    // afterwards the dialog itself would be the active window.
    KeyboardBack() : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {}
    ~KeyboardBack() {
        give(m_window, m_focus);
        // The window system tells of the box's end in its own time, and may hand the keyboard on
        // meanwhile: once it has, the window takes it back.
        QTimer::singleShot(0, [window = m_window, focus = m_focus, shown = InputGuard::windowsShown()] {
            // Runs from the event loop after this object is gone, hence the captured copies. If a
            // visible window of the program is active by then, or the count of shown windows has
            // moved on, the keyboard stays where it is.
            const QWidget* active = QApplication::activeWindow();
            if ((!active || !active->isVisible()) && shown == InputGuard::windowsShown()) give(window, focus);
        });
    }
    KeyboardBack(const KeyboardBack&) = delete;
    KeyboardBack& operator=(const KeyboardBack&) = delete;

private:
    static void give(QWidget* window, QWidget* focus) {
        // A window that was deleted or hidden meanwhile is passed over. While another modal dialog
        // is still up, as when a box was opened from a dialog, nothing is activated.
        if (!window || !window->isVisible() || QApplication::activeModalWidget()) return;
        window->activateWindow();
        // The widget may have been deleted or moved to another window while the box was open.
        if (focus && focus->window() == window) focus->setFocus(Qt::ActiveWindowFocusReason);
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

} // namespace

DialogButton QtDialogs::message(MessageKind kind, const std::string& text, DialogButtons buttons) {
    // A box that only tells something is closed by Enter too; a question only as its caller says.
    QuestionOptions options;
    // Yes with No leaves the options' default alone. ButtonOk by itself gets Enter, and so does
    // ButtonNone, which ask() shows as an OK button.
    if (!(buttons & (ButtonYes | ButtonNo | ButtonCancel))) options.enterAnswers = ButtonOk;
    return ask(kind, text, buttons, options);
}

DialogButton QtDialogs::ask(MessageKind kind, const std::string& text, DialogButtons buttons,
                            const QuestionOptions& options) {
    // Declared before the box and so destroyed after it, since locals go in reverse order; the
    // other way round the keyboard would be handed back with the box still there. The methods
    // below depend on the same order.
    const KeyboardBack keyboardBack;
    QMessageBox box(dialogParent());
    box.setObjectName(QStringLiteral("Zprava"));
    // Read at arm's length, and set off from the till behind it where no window manager frames it.
    box.setStyleSheet(
        QStringLiteral("QMessageBox { border: 2px solid #3A4E6E; } QLabel { font-size: 17px; }"));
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
    const DialogButtons shown = buttons == ButtonNone ? DialogButtons(ButtonOk) : buttons;
    for (const auto& p : pairs) {
        if (!(shown & p.ours)) continue;
        QPushButton* b = box.addButton(p.qt);
        b->setText(QString::fromUtf16(p.text));
        // Only the button named answers Enter: a dialog's buttons otherwise answer it whenever they
        // hold the focus.
        b->setAutoDefault(false);
        if (p.ours == options.enterAnswers) box.setDefaultButton(b);
    }
    // Has to come before exec(), which returns only when the box has closed. The release further
    // down stands under the same flag, so the two stay paired.
    if (options.unprompted) InputGuard::holdScansFor(&box);
    const int result = box.exec();
    // The answer when the box closes with a result that matches no button: No if it was offered,
    // then Cancel, then OK. With Yes, No and Cancel it starts as No, and a click on Yes makes the
    // loop below replace it.
    DialogButton answer = (buttons & ButtonNo)       ? ButtonNo
                          : (buttons & ButtonCancel) ? ButtonCancel
                                                     : ButtonOk;
    for (const auto& p : pairs) {
        if (result == p.qt) answer = p.ours;
    }
    if (options.unprompted) InputGuard::releaseHeldScans();
    return answer;
}

namespace {

std::optional<std::string> askTouch(const std::string& caption, const std::string& prompt,
                                    const std::string& prefilled, TouchInputDialog::Keys keys) {
    const KeyboardBack keyboardBack;
    TouchInputDialog dialog(qs(caption), qs(prompt), qs(prefilled), keys, dialogParent());
    // An empty optional means refused; a field accepted while empty comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ss(dialog.text());
}

} // namespace

std::string QtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                const std::string& prefilled) {
    // The caller cannot tell a refusal from accepting the prefilled text unchanged. Clearing the
    // field and accepting gives an empty string, not `prefilled`.
    return askTouch(caption, prompt, prefilled, TouchInputDialog::Keys::Text).value_or(prefilled);
}

std::optional<std::string> QtDialogs::numberBox(const std::string& caption, const std::string& prompt,
                                                const std::string& prefilled) {
    return askTouch(caption, prompt, prefilled, TouchInputDialog::Keys::Numeric);
}

std::optional<PaymentChoice> QtDialogs::paymentBox(const PaymentRequest& request) {
    const KeyboardBack keyboardBack;
    PaymentDialog dialog(request, dialogParent());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

std::optional<std::string> QtDialogs::saveFileName(const std::string& caption, const std::string& filter,
                                                   const std::string& defaultSuffix,
                                                   const std::string& initialName) {
    const KeyboardBack keyboardBack;
    QFileDialog dialog(dialogParent(), qs(caption), QString(), qs(filter));
    // Qt's own dialog, which the touch style makes large, rather than whatever a desktop would offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this only to a name without a suffix: "report" with "csv" becomes "report.csv".
    dialog.setDefaultSuffix(qs(defaultSuffix));
    if (!initialName.empty()) dialog.selectFile(qs(initialName));
    makeTouchFriendly(&dialog);
    // The object name belongs to the field in Qt's own dialog, so the native one must be ruled out
    // before this search.
    attachTouchKeyboard(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
    fitOnScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ss(dialog.selectedFiles().first());
}

std::optional<std::string> QtDialogs::openFileName(const std::string& caption, const std::string& filter,
                                                   const std::string& initialName) {
    const KeyboardBack keyboardBack;
    QFileDialog dialog(dialogParent(), qs(caption), qs(initialName), qs(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    makeTouchFriendly(&dialog);
    fitOnScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ss(dialog.selectedFiles().first());
}

// Only red, green and blue are carried in and out; an alpha value in the chosen colour is dropped.
std::optional<Colour> QtDialogs::chooseColour(Colour initial) {
    const KeyboardBack keyboardBack;
    TouchColourDialog dialog(QColor(redOf(initial), greenOf(initial), blueOf(initial)), dialogParent());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QColor chosen = dialog.chosen();
    return rgb(chosen.red(), chosen.green(), chosen.blue());
}

} // namespace valmorka
