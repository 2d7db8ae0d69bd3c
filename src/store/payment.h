#pragma once

#include "store/amount.h"
#include "store/errors.h"

#include <optional>
#include <vector>

namespace valmorka {

enum class PaymentMethod { Cash, Card };

// How an account was settled at the counter. A sale: what the customer handed over and the change
// given back; a card pays exactly. A storno pays the amount back: nothing received, all of it returned.
struct Payment {
    PaymentMethod method = PaymentMethod::Cash;
    Amount received;
    Amount change;

    // What the account brought into the till: negative when a storno paid back.
    Amount paid() const { return received - change; }
    friend bool operator==(const Payment&, const Payment&) = default;
};

// What the cashier chose: cash with the amount handed over (none: exactly the amount to pay), or card.
struct PaymentChoice {
    PaymentMethod method = PaymentMethod::Cash;
    std::optional<Amount> received;
};

// The payment of a sale of `toPay` as chosen. Cash below `toPay` is refused (PaymentRefused, in Czech);
// a card ignores any amount and pays exactly.
Payment salePayment(Amount toPay, const PaymentChoice& choice);
// A storno of `toPay`, paid back the way given.
Payment refundPayment(Amount toPay, PaymentMethod method);

// A payment the checkout cannot take (cash that does not cover the sale); the message says why.
class PaymentRefused : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "EPaymentRefused"; }
};

// The notes a customer usually pays with, in crowns.
inline constexpr int kUsualNotes[] = {100, 200, 500, 1000, 2000, 5000};

} // namespace valmorka
