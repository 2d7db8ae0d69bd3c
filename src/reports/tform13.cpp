#include "reports/tform13.h"

namespace valmorka {

TForm13::TForm13(ShowTill showTill) : SmallScreen("Form13", QStringLiteral("Report"), std::move(showTill)) {}

} // namespace valmorka
