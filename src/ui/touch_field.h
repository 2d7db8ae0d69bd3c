#pragma once

class QLineEdit;
class QWidget;

namespace valmorka {

// Text fields filled in by a finger, where there is no keyboard: a keyboard key at the end of the field
// (of one wide enough to keep its text beside it), or a tap on the field by touch, opens the on-screen
// keyboard with the field's text (the numeric
// keypad for a number field); its "OK" puts the answer into the field as if it had been typed there.
// A mouse click only puts the cursor into the field, for a keyboard at hand.
void attachTouchKeyboard(QLineEdit* field);

// The same for every text field under `root`, each named by the label before it. A number field is
// one with a validator or number input hints; the fields of spin boxes are left to their arrows.
void attachTouchKeyboards(QWidget* root);

} // namespace valmorka
