#include "till/tform3.h"

namespace valmorka {

TForm3::TForm3(ShowTill showTill)
    : SmallScreen("Form3", QStringLiteral("Rychlé volby"), std::move(showTill)) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

} // namespace valmorka
