/*
 * Turns key presses into decimal arithmetic on a whole mantissa and a power of ten. press() maps a
 * key to an action; typed text stays in m_entry until current() converts it, and apply() computes
 * from m_accumulator into m_value. Sums, products and quotients pass through normalise, which
 * rounds them or returns nothing when they are too large. apply() and percent() turn a missing
 * result into the error state, which lasts until clear(), called by C or by the next digit or
 * comma.
 */
#include "till/calculator.h"

#include <optional>

namespace valmorka {

namespace {

__extension__ typedef __int128 Wide; // products of two 15-digit mantissas
using Number = Calculator::Number;

constexpr int kDigits = 15;   // significant digits kept
constexpr int kDecimals = 15; // decimal places kept

Wide pow10(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int digitCount(Wide m) {
    int n = 0;
    for (; m != 0; m /= 10)
        ++n;
    return n;
}

// Rounds m × 10^e to the kept digits and places, halves away from zero as a display does; nothing
// when the whole part no longer fits. Operands are kept below 10^30, so every step fits 128 bits.
std::optional<Number> normalise(Wide m, int e) {
    if (m == 0) return Number{};
    const bool negative = m < 0;
    if (negative) m = -m;
    const int digits = digitCount(m);
    // The larger of two excesses, digits beyond 15 and places beyond 15, so one rounding satisfies
    // both limits. Rounding twice could push a value up wrongly.
    const int drop = std::max(digits - kDigits, -kDecimals - e);
    if (drop > 0) {
        if (drop > digits) {
            m = 0; // below half a unit of the last place kept
        } else {
            const Wide p = pow10(drop);
            const Wide rest = m % p;
            m /= p;
            // The sign is already off, so half a unit moves negative values away from zero as
            // well.
            if (rest >= p - rest) ++m;
        }
        e += drop;
        if (digitCount(m) > kDigits) {
            m /= 10; // the rounding carried into a new digit: 10^15, exact
            ++e;
        }
    }
    if (m == 0) return Number{};
    // Leaves one form per value, 1000 as 1 × 10^3, which lets the memberwise == of Number compare
    // values.
    while (m % 10 == 0) {
        m /= 10;
        ++e;
    }
    // The sum is the number of digits before the comma: 999999999999999 fits, 10^15 has 16 and is
    // refused.
    if (digitCount(m) + e > kDigits) return std::nullopt;
    return Number{static_cast<int64_t>(negative ? -m : m), e};
}

// Both mantissas are brought to the smaller exponent: 0,1 + 0,25 becomes 10 + 25 at 10^-2, so
// 0,35.
std::optional<Number> add(const Number& a, const Number& b) {
    const int e = std::min(a.exponent, b.exponent);
    return normalise(Wide(a.mantissa) * pow10(a.exponent - e) + Wide(b.mantissa) * pow10(b.exponent - e), e);
}

// `shift` adds a power of ten; percent() passes −2 to divide by a hundred.
std::optional<Number> multiply(const Number& a, const Number& b, int shift = 0) {
    return normalise(Wide(a.mantissa) * b.mantissa, a.exponent + b.exponent + shift);
}

// The dividend is widened to 36 digits first: 2 ÷ 3 gives 35 sixes at 10^-35, and normalise drops
// 20 of them to leave 0,666666666666667.
std::optional<Number> divide(const Number& a, const Number& b) {
    if (b.mantissa == 0) return std::nullopt;
    if (a.mantissa == 0) return Number{};
    // Twenty and more quotient digits: the truncated tail decides a half-up rounding correctly.
    const int k = 36 - digitCount(a.mantissa < 0 ? -Wide(a.mantissa) : Wide(a.mantissa));
    return normalise(Wide(a.mantissa) * pow10(k) / b.mantissa, a.exponent - k - b.exponent);
}

std::optional<Number> compute(const Number& a, Calculator::Op op, const Number& b) {
    switch (op) {
    case Calculator::Op::Add:
        return add(a, b);
    case Calculator::Op::Subtract:
        return add(a, Number{-b.mantissa, b.exponent});
    case Calculator::Op::Multiply:
        return multiply(a, b);
    case Calculator::Op::Divide:
        return divide(a, b);
    case Calculator::Op::None:
        break;
    }
    return b;
}

const char* symbol(Calculator::Op op) {
    switch (op) {
    case Calculator::Op::Add:
        return "+";
    case Calculator::Op::Subtract:
        return "−";
    case Calculator::Op::Multiply:
        return "×";
    case Calculator::Op::Divide:
        return "÷";
    case Calculator::Op::None:
        break;
    }
    return "";
}

} // namespace

std::string Calculator::format(const Number& n) {
    const bool negative = n.mantissa < 0;
    std::string digits;
    Wide m = negative ? -Wide(n.mantissa) : Wide(n.mantissa);
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (n.exponent >= 0) {
        if (n.mantissa != 0) digits.append(static_cast<size_t>(n.exponent), '0');
    } else {
        const auto places = static_cast<size_t>(-n.exponent);
        // Pads so that a digit stands before the comma: 5 × 10^-2 goes from "5" to "005" and then
        // "0,05".
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, 1, ',');
    }
    return negative ? "-" + digits : digits;
}

// Reads "1,50" as 150 with two places, normalised to 15 × 10^-1. The limits in digit() keep the
// mantissa within 15 digits.
Number Calculator::current() const {
    if (!m_entering) return m_value;
    Number n;
    int places = -1;
    for (const char c : m_entry) {
        if (c == ',') {
            places = 0;
            continue;
        }
        n.mantissa = n.mantissa * 10 + (c - '0');
        if (places >= 0) ++places;
    }
    return normalise(n.mantissa, places > 0 ? -places : 0).value_or(Number{});
}

void Calculator::fail() {
    m_error = true;
    m_entering = false;
    m_op = Op::None;
    m_lastOp = Op::None;
}

// Only m_value receives the result; a caller that goes on calculating must copy it to
// m_accumulator.
void Calculator::apply(Op op, const Number& operand) {
    if (const auto result = compute(m_accumulator, op, operand))
        m_value = *result;
    else
        fail();
}

void Calculator::digit(int d) {
    if (d < 0 || d > 9) return;
    if (m_error) clear();
    if (!m_entering) {
        m_entry.clear();
        m_entering = true;
    }
    // A lone zero gives way, so 0 and 7 read "7", while "0," keeps its zero.
    if (m_entry == "0") m_entry.clear();
    const size_t comma = m_entry.find(',');
    size_t significant = 0;
    // Leading zeros do not count as significant: 0,007 has one significant digit but three places.
    bool leading = true;
    for (const char c : m_entry) {
        if (c == ',') continue;
        if (c != '0') leading = false;
        if (!leading) ++significant;
    }
    const size_t places = comma == std::string::npos ? 0 : m_entry.size() - comma - 1;
    // Digits past either limit are ignored, not rounded in.
    if (significant >= kDigits || places >= kDecimals) {
        if (m_entry.empty()) m_entry = "0";
        return;
    }
    m_entry += static_cast<char>('0' + d);
    if (m_op != Op::None) m_operandTyped = true;
}

void Calculator::comma() {
    if (m_error) clear();
    if (!m_entering) {
        m_entry = "0";
        m_entering = true;
    }
    if (m_entry.find(',') != std::string::npos) return;
    if (m_entry.empty()) m_entry = "0";
    m_entry += ',';
    if (m_op != Op::None) m_operandTyped = true;
}

void Calculator::operation(Op op) {
    if (m_error || op == Op::None) return;
    // Chains: in 2 + 3 × 4, the × first makes 5 the new first operand. With no operand typed since
    // the last operation key, the new key merely replaces that operation.
    if (m_op != Op::None && m_operandTyped) {
        apply(m_op, current());
        if (m_error) return;
        m_accumulator = m_value;
    } else if (m_op == Op::None) {
        // Also continues from a result, since current() returns m_value when nothing is being
        // typed.
        m_accumulator = current();
        m_value = m_accumulator;
    }
    m_op = op;
    m_entering = false;
    m_operandTyped = false;
}

void Calculator::percent() {
    if (m_error) return;
    const Number x = current();
    // 200 + 10 % takes 200 × 10 × 10^-2 = 20; 200 × 10 % takes 10 × 10^-2 = 0,1.
    const auto result = (m_op == Op::Add || m_op == Op::Subtract) ? multiply(m_accumulator, x, -2)
                                                                  : multiply(x, Number{1, 0}, -2);
    if (!result) return fail();
    m_value = *result;
    m_entering = false;
    // Makes the percentage count as the second operand for the next operation or "=".
    if (m_op != Op::None) m_operandTyped = true;
}

void Calculator::equals() {
    if (m_error) return;
    if (m_op != Op::None) {
        // Without a second operand the first serves twice: 5 + = gives 10.
        const Number operand = m_operandTyped ? current() : m_accumulator;
        const Op op = m_op;
        m_op = Op::None;
        apply(op, operand);
        if (m_error) return;
        m_lastOp = op;
        m_lastOperand = operand;
    } else if (m_lastOp != Op::None) {
        // The shown number becomes the first operand: 2 + 3 = gives 5, another = gives 8, and 7 =
        // then gives 10.
        m_accumulator = current();
        apply(m_lastOp, m_lastOperand);
    } else {
        m_value = current();
    }
    m_entering = false;
    m_operandTyped = false;
}

void Calculator::clear() {
    *this = Calculator();
}

// Edits typed text only, never a result; removing the last character leaves "0".
void Calculator::backspace() {
    if (!m_entering || m_error) return;
    if (!m_entry.empty()) m_entry.pop_back();
    if (m_entry.empty()) m_entry = "0";
}

// True means the key is known, even when it has no effect, such as + in the error state.
bool Calculator::press(char key) {
    if (key >= '0' && key <= '9') {
        digit(key - '0');
        return true;
    }
    switch (key) {
    case ',':
    case '.':
        comma();
        return true;
    case '+':
        operation(Op::Add);
        return true;
    case '-':
        operation(Op::Subtract);
        return true;
    case '*':
        operation(Op::Multiply);
        return true;
    case '/':
        operation(Op::Divide);
        return true;
    case '%':
        percent();
        return true;
    case '=':
        equals();
        return true;
    case 'C':
    case 'c':
        clear();
        return true;
    case '\b':
        backspace();
        return true;
    default:
        return false;
    }
}

void Calculator::pressAll(std::string_view keys) {
    for (const char key : keys)
        press(key);
}

std::string Calculator::display() const {
    if (m_error) return "Chyba";
    // The raw text keeps what format() would lose, such as the end of "1,50" or "0,".
    if (m_entering) return m_entry;
    return format(m_value);
}

std::string Calculator::pending() const {
    if (m_error || m_op == Op::None) return {};
    return format(m_accumulator) + " " + symbol(m_op);
}

} // namespace valmorka
