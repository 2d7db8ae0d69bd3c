#pragma once

namespace valmorka {

class System;

// "ZAPLACENO": composes the receipt of the selected account (with EET when it is in use), prints it
// once or twice as the switches say, mails it when every receipt is to be mailed, closes the account
// into the archive and raises the receipt number when EET is not used. An error ends the flow where
// it happens: the account keeps its lines.
void ZaplacenoButClick(System& system);

// "STORNO": a storno receipt of the selected account, printed as above and not mailed; every line's
// quantity goes back to stock twice, and the account is closed with no lines.
void StornoButClick(System& system);

// Prints the composed receipt: once with TiskUctenky, once more with KopieUctenky as well. A failed
// print is shown in an error box and passed on, so the account stays open.
void printComposedReceipt(System& system);

// "Tisk posl. účtenky": the last receipt into the receipt window and printed; nothing is composed,
// registered or archived. A failed print is shown and passed on.
void TiskPosledniUctenkyButClick(System& system);

} // namespace valmorka
