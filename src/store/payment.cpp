/*
 * Turns an amount due and the cashier's choice into the settled Payment, for a sale or for paying
 * it back.
 */
#include "store/payment.h"

namespace valmorka {

Payment salePayment(Amount toPay, const PaymentChoice& choice) {
    if (choice.method == PaymentMethod::Card) return Payment{PaymentMethod::Card, toPay, Amount()};
    const Amount received = choice.received.value_or(toPay);
    if (received < toPay)
        throw PaymentRefused("Přijatá částka " + formatMoney(received) + " nestačí na úhradu " +
                             formatMoney(toPay) + ". Účet zůstává otevřený.");
    // Handing over 500 for 320 gives received 500 and change 180, so paid() is 320.
    return Payment{PaymentMethod::Cash, received, received - toPay};
}

Payment refundPayment(Amount toPay, PaymentMethod method) {
    return Payment{method, Amount(), toPay};
}

} // namespace valmorka
