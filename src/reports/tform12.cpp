#include "reports/tform12.h"

namespace valmorka {

TForm12::TForm12(ShowTill showTill)
    : SmallScreen("Form12", QStringLiteral("Uzávěrka"), std::move(showTill)) {}

} // namespace valmorka
