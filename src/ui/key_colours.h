#pragma once

#include <QColor>

namespace valmorka {

// The faces of the on-screen keys (calculator, touch keyboard, touch input box): a key of one kind looks
// the same wherever it is.
inline constexpr QColor kKeyFace(0x40, 0x50, 0x70); // an ordinary key: a digit, a letter, a sign
// The keys set apart from them: the calculator's operations, the input box's ← ⇧ C.
inline constexpr QColor kFunctionKeyFace(0x2A, 0x5D, 0xA8);
inline constexpr QColor kConfirmKeyFace(0x00, 0x90, 0x30); // = OK Enter
inline constexpr QColor kCancelKeyFace(0xCC, 0x10, 0x10);  // Zrušit, the calculator's all-clear

} // namespace valmorka
