/*
 * Turns the text of the amount field into the decisions of a cash payment. Each reading goes
 * through received(), which parses the text afresh, so change(), changeText() and cash() follow
 * whatever was last typed or put there by choose(). No parsed amount is kept, so none can go
 * stale.
 */
#include "till/payment_entry.h"

#include "store/errors.h"

namespace valmorka {

PaymentEntry::PaymentEntry(PaymentRequest request) : m_request(std::move(request)) {
    text = formatMoney(m_request.toPay);
}

std::optional<Amount> PaymentEntry::received() const {
    // A minus typed by a physical keyboard is not money handed over.
    if (text.find('-') != std::string::npos) return std::nullopt;
    try {
        return typedAmount(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<Amount> PaymentEntry::change() const {
    const auto r = received();
    // With 47,60 to pay, 100 gives 52,40, exactly 47,60 gives a change of zero that still counts
    // as covered, and 40 gives nothing.
    if (!r || *r < m_request.toPay) return std::nullopt;
    return *r - m_request.toPay;
}

std::vector<PaymentEntry::Quick> PaymentEntry::quickAmounts() const {
    std::vector<Quick> quick{{"Přesně " + toPayText(), m_request.toPay, true}};
    for (const int note : kUsualNotes) {
        const Amount a = Amount::fromWhole(note);
        quick.push_back({std::to_string(note) + " " + m_request.currency, a, a >= m_request.toPay});
    }
    return quick;
}

void PaymentEntry::choose(Amount amount) {
    text = formatMoney(amount);
}

std::string PaymentEntry::money(Amount amount) const {
    return formatMoney(amount) + " " + m_request.currency;
}

std::string PaymentEntry::toPayText() const {
    return money(m_request.toPay);
}

std::string PaymentEntry::roundingText() const {
    // A negative total is compared by its size, so -48 against 48 to pay brings no rounding note.
    const Amount total = m_request.total < Amount() ? -m_request.total : m_request.total;
    return total == m_request.toPay ? std::string() : "zaokrouhleno z " + money(total);
}

std::string PaymentEntry::changeText() const {
    if (const auto c = change()) return "Vrátit: " + money(*c);
    const auto r = received();
    if (!r) return text.empty() ? "Zadejte přijatou částku." : "„" + text + "“ není částka.";
    return "Chybí " + money(m_request.toPay - *r);
}

PaymentChoice PaymentEntry::cash() const {
    return PaymentChoice{PaymentMethod::Cash, received()};
}

} // namespace valmorka
