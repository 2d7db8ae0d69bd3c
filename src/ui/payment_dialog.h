#pragma once

#include "till/payment_entry.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace valmorka {

class TouchButton;

// The payment screen: the amount to pay, the amount received on a numeric keypad or a quick button,
// the change shown large, and "Hotově", "Kartou", "Zrušit". Cash is confirmed only for an amount that
// covers the total. A scan made meanwhile is not sold: the screen says so.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    explicit PaymentDialog(const PaymentRequest& request, QWidget* parent = nullptr);

    // How the customer paid; nothing when the cashier cancelled.
    const std::optional<PaymentChoice>& choice() const { return m_choice; }

    QLineEdit* field() const { return m_field; }
    // The key or button whose caption is `label` ("7", "←", "100 Kč", "Hotově", …), or null.
    TouchButton* key(const QString& label) const;

    // Told by the input guard when a scan typed into this screen was dropped.
    Q_INVOKABLE void scanDropped(const QString& code);

private:
    TouchButton* addKey(QWidget* parent, const QString& label, const QColor& face, int pixels);
    void buildKeypad(QWidget* pad);
    void typed();
    void showState();
    void payCash();

    PaymentEntry m_entry;
    std::optional<PaymentChoice> m_choice;
    QLabel* m_change = nullptr;
    QLabel* m_scanNote = nullptr;
    QLineEdit* m_field = nullptr;
    TouchButton* m_cash = nullptr;
    std::vector<TouchButton*> m_keys;
};

} // namespace valmorka
