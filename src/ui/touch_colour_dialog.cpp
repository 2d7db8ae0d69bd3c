/*
 * Builds a modal grid of swatches in the constructor and remembers which one was tapped. The
 * initial colour is the answer from the start; a click on a swatch stores that swatch's colour and
 * accepts the dialog, while the cancel button only closes it, so chosen() then still returns the
 * initial colour.
 */
#include "ui/touch_colour_dialog.h"

#include "ui/touch_button.h"
#include "ui/window_close.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace valmorka {

namespace {

// Light and strong faces, greys, black and white: what a shop tells its goods apart by.
constexpr QRgb kPalette[] = {
    0xFFFFFF, 0xF5DEB3, 0xFFF5B0, 0xFFFF00, 0xFFE070, 0xFFA030, 0xFF8000, 0xD2A86E,
    0xE0F0FF, 0x80C0FF, 0x2060C0, 0x0000FF, 0x003366, 0xC0FFC0, 0x40C040, 0x009933,
    0xFFC0C0, 0xFF4040, 0xCC1010, 0xA06010, 0x5A3A20, 0xC0C0C0, 0x606060, 0x000000,
};

} // namespace

TouchColourDialog::TouchColourDialog(const QColor& initial, QWidget* parent)
    : QDialog(parent), m_chosen(initial) {
    setObjectName(QStringLiteral("VyberBarvy"));
    setWindowTitle(QStringLiteral("Vyberte barvu"));
    setModal(true);
    // A style sheet selector writes the :: of a namespace as --, because :: itself introduces a
    // subcontrol.
    setStyleSheet(QStringLiteral("valmorka--TouchColourDialog { border: 2px solid #3A4E6E; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    // Without a window manager there is no title bar to say it.
    auto* prompt = new QLabel(QStringLiteral("Vyberte barvu:"), this);
    QFont pf = prompt->font();
    pf.setPixelSize(18);
    prompt->setFont(pf);
    column->addWidget(prompt);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    std::vector<QColor> colours;
    // QColor ignores the alpha byte of a QRgb, so these entries come out opaque.
    for (const QRgb rgb : kPalette)
        colours.emplace_back(rgb);
    // A colour of the card's own that the palette lacks is offered too, first.
    if (initial.isValid() && std::find(colours.begin(), colours.end(), initial) == colours.end())
        colours.insert(colours.begin(), initial);
    int index = 0;
    for (const QColor& colour : colours) {
        auto* swatch = new TouchButton(colour == initial ? QStringLiteral("✓") : QString(), this);
        swatch->setObjectName(QStringLiteral("Barva%1").arg(colour.name().mid(1).toUpper()));
        swatch->setFaceColour(colour);
        // Lightness is the mean of the largest and smallest component: 0xFFE070 gives 183 and a
        // black tick, 0x2060C0 gives 112 and a white one.
        swatch->setTextColour(colour.lightness() > 140 ? Qt::black : Qt::white);
        QFont f = swatch->font();
        f.setPixelSize(28);
        f.setBold(true);
        swatch->setFont(f);
        swatch->setFixedSize(kSwatch, kSwatch);
        // The colour is captured by copy, since the list is gone once the constructor returns.
        connect(swatch, &QPushButton::clicked, this, [this, colour] {
            m_chosen = colour;
            accept();
        });
        // Eight to a row: index 8 starts row 1, and an added 25th colour starts a fourth row.
        grid->addWidget(swatch, index / 8, index % 8);
        m_swatches.push_back(swatch);
        ++index;
    }
    column->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(closeButton(*this, QStringLiteral("Zrušit")));
    column->addLayout(row);
}

} // namespace valmorka
