#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace valmorka {

// The till's pocket calculator: decimal arithmetic on at most 15 significant digits and 15 decimal
// places, so that 0,1 + 0,2 is 0,3 and never 0,30000000000000004. Operations run as the keys come
// (2 + 3 × 4 = 20, as on a desk calculator); "=" pressed again repeats the last operation; "%" turns
// the number being entered into that percentage of the first operand for + and −, and into a hundredth
// for × and ÷ (200 + 10 % shows 20, then = shows 220). It has no link to the till's data.
class Calculator {
public:
    enum class Op { None, Add, Subtract, Multiply, Divide };

    // A decimal value: mantissa × 10^exponent, normalised (no trailing zeros in the mantissa).
    struct Number {
        int64_t mantissa = 0;
        int32_t exponent = 0;
        friend bool operator==(const Number&, const Number&) = default;
    };

    void digit(int d); // 0…9
    void comma();
    void operation(Op op);
    void percent();
    void equals();
    void clear();     // C: everything, an error included
    void backspace(); // the last typed character of the number being entered

    // One key as typed: '0'…'9', ',' or '.', '+', '-', '*', '/', '%', '=', 'C' or 'c', '\b'. The
    // signs × ÷ − arrive through `operation`. Returns false for a key the calculator does not know.
    bool press(char key);
    // Every key of `keys` in turn (tests, the command line).
    void pressAll(std::string_view keys);

    // "0", "12,5", "0," while typed, or "Chyba" after a division by zero or a too large result.
    std::string display() const;
    // The pending operation above the display: "12,5 +", or empty.
    std::string pending() const;
    bool hasError() const { return m_error; }

    static std::string format(const Number& n);

private:
    Number current() const;
    void apply(Op op, const Number& operand);
    void fail();

    std::string m_entry; // the number being typed, as typed; empty when not typing
    bool m_entering = false;
    Number m_value;       // what the display shows when not typing
    Number m_accumulator; // the first operand of the pending operation
    Op m_op = Op::None;
    bool m_operandTyped = false; // a number was typed (or % used) since the operation key
    Op m_lastOp = Op::None;      // for "=" pressed again
    Number m_lastOperand;
    bool m_error = false;
};

} // namespace valmorka
