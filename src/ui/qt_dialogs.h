/*
 * Answers the `Dialogs` port with modal Qt windows. A call blocks its caller until the operator
 * closes the window, and as the class holds no data of its own, nothing carries over from one call
 * to the next.
 */
#pragma once

#include "ports/dialogs.h"

class QWidget;

namespace valmorka {

class QtDialogs : public Dialogs {
public:
    DialogButton message(MessageKind kind, const std::string& text, DialogButtons buttons) override;
    DialogButton ask(MessageKind kind, const std::string& text, DialogButtons buttons,
                     const QuestionOptions& options) override;
    // Cancelling returns `prefilled`, so a caller that must tell it from accepting needs a method
    // with an optional result, such as numberBox.
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& prefilled) override;
    std::optional<std::string> numberBox(const std::string& caption, const std::string& prompt,
                                         const std::string& prefilled) override;
    std::optional<PaymentChoice> paymentBox(const PaymentRequest& request) override;
    std::optional<std::string> saveFileName(const std::string& caption, const std::string& filter,
                                            const std::string& defaultSuffix,
                                            const std::string& initialName) override;
    std::optional<std::string> openFileName(const std::string& caption, const std::string& filter,
                                            const std::string& initialName) override;
    std::optional<Colour> chooseColour(Colour initial) override;
};

} // namespace valmorka
