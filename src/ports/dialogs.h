#pragma once

#include "store/colour.h"
#include "store/payment.h"

#include <optional>
#include <string>

namespace valmorka {

enum class MessageKind { Error, Warning, Information, Confirmation, Plain };

enum DialogButton : unsigned { ButtonNone = 0, ButtonOk = 1, ButtonYes = 2, ButtonNo = 4, ButtonCancel = 8 };
using DialogButtons = unsigned;

// How a question is answered besides a tap on one of its buttons.
struct QuestionOptions {
    // The button the Enter key presses; ButtonNone: Enter answers nothing (a scanner ends every code
    // with Enter).
    DialogButton enterAnswers = ButtonNone;
    // The program asks on its own, not after something the cashier did (the start-up question): what
    // the cashier scans meanwhile is meant for the till, which takes it once the question is answered.
    bool unprompted = false;
};

// What the payment screen asks to be paid.
struct PaymentRequest {
    Amount toPay;
    std::string currency;
    Amount total; // the account's total, which the amount to pay rounds where the receipt rounds
};

// Modal questions and messages. The screens answer them with Qt dialogs; tests script the answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows `text` in a box of `kind` with `buttons`; returns the button pressed.
    virtual DialogButton message(MessageKind kind, const std::string& text, DialogButtons buttons) = 0;
    // The same, answered only as `options` say.
    virtual DialogButton ask(MessageKind kind, const std::string& text, DialogButtons buttons,
                             const QuestionOptions& options) {
        (void)options;
        return message(kind, text, buttons);
    }
    // A one-line input box; cancelling returns `prefilled`.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& prefilled) = 0;
    // The same for a number (a quantity): keys for digits and the decimal comma. Nothing when it is
    // cancelled: a cancelled quantity sells nothing.
    virtual std::optional<std::string> numberBox(const std::string& caption, const std::string& prompt,
                                                 const std::string& prefilled) {
        return inputBox(caption, prompt, prefilled);
    }
    // The payment screen: how the customer pays `request` (cash with the amount handed over, or card).
    // Nothing when it is cancelled, which is all a place without the screen can answer.
    virtual std::optional<PaymentChoice> paymentBox(const PaymentRequest& request) {
        (void)request;
        return std::nullopt;
    }
    virtual std::optional<std::string> saveFileName(const std::string& caption, const std::string& filter,
                                                    const std::string& defaultSuffix,
                                                    const std::string& initialName) = 0;
    virtual std::optional<std::string> openFileName(const std::string& caption, const std::string& filter,
                                                    const std::string& initialName) = 0;
    virtual std::optional<Colour> chooseColour(Colour initial) = 0;

    void showError(const std::string& text) { message(MessageKind::Error, text, ButtonOk); }
    void showInformation(const std::string& text) { message(MessageKind::Information, text, ButtonOk); }
    void showPlain(const std::string& text) { message(MessageKind::Plain, text, ButtonOk); }
    bool confirm(const std::string& text) {
        return message(MessageKind::Confirmation, text, ButtonYes | ButtonNo) == ButtonYes;
    }
    bool warnYesNo(const std::string& text) {
        return message(MessageKind::Warning, text, ButtonYes | ButtonNo) == ButtonYes;
    }
    // A question whose answer has consequences the cashier did not ask for: Enter says "Ne".
    bool confirmDefaultNo(const std::string& text) {
        return ask(MessageKind::Confirmation, text, ButtonYes | ButtonNo, QuestionOptions{ButtonNo, false}) ==
               ButtonYes;
    }
};

} // namespace valmorka
