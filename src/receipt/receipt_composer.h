#pragma once

#include "settings/config.h"

#include <string>
#include <string_view>

namespace valmorka {

class System;

// OddelujiciZnak repeated OddZnaku times; empty below one.
std::string separatorLine(const Config& config);
std::string repeatText(std::string_view text, int times);

// L and R with as many blanks between them as make the line `width` characters long; joined without
// blanks when they do not fit, nothing is cut.
std::string rightAligned(std::string_view left, std::string_view right, int width);

// Composes the receipt of the selected account into the receipt window, registering it with EET when
// EET is in use, and keeps a copy as the last receipt (memory and LastReceipt.txt). A storno receipt
// negates the sums and puts a "-" before the till's total. A text that does not convert stops the
// composition with ConversionError: the window keeps the lines made so far, the last receipt stays.
void VygenerujButClick(System& system);

} // namespace valmorka
