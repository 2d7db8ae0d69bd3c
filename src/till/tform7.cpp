#include "till/tform7.h"

namespace valmorka {

TForm7::TForm7(ShowTill showTill) : SmallScreen("Form7", QStringLiteral("Kalkulátor"), std::move(showTill)) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFixedSize(301, 430);
}

} // namespace valmorka
