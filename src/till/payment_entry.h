#pragma once

#include "ports/dialogs.h"
#include "store/payment.h"

#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// The payment screen without its widgets: the amount to pay, what the cashier has typed as received,
// the change it gives and which ways of paying can be confirmed.
class PaymentEntry {
public:
    explicit PaymentEntry(PaymentRequest request);

    const PaymentRequest& request() const { return m_request; }

    // The amount field as typed; it opens with the amount to pay, so that "Hotově" at once pays exactly.
    std::string text;

    // The amount in the field; nothing while it is empty or does not read as money.
    std::optional<Amount> received() const;
    // The change, once the amount covers what is to be paid; nothing before.
    std::optional<Amount> change() const;
    // Cash is confirmed only for an amount that covers the total.
    bool canPayCash() const { return change().has_value(); }

    // A quick button: the exact amount or one of the usual notes. Notes below the amount to pay cannot
    // settle it and are offered disabled.
    struct Quick {
        std::string caption; // "Přesně 47,60 Kč", "100 Kč"
        Amount amount;
        bool enabled = true;
    };
    std::vector<Quick> quickAmounts() const;
    // A quick button's amount into the field.
    void choose(Amount amount);

    std::string money(Amount amount) const; // "52,40 Kč"
    std::string toPayText() const;
    // "zaokrouhleno z 47,60 Kč" where the amount to pay is the rounded total; empty otherwise.
    std::string roundingText() const;
    // "Vrátit: 52,40 Kč" shown large; "Chybí 7,60 Kč" while the amount is short; the reason when the
    // field does not read.
    std::string changeText() const;

    PaymentChoice cash() const;
    static PaymentChoice card() { return PaymentChoice{PaymentMethod::Card, std::nullopt}; }

private:
    PaymentRequest m_request;
};

} // namespace valmorka
