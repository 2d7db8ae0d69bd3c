#pragma once

#include <QColor>
#include <QDialog>

#include <vector>

namespace valmorka {

class TouchButton;

// The colour choice of a touch screen: large swatches of the colours a goods button wears, the
// current one marked; a tap on a swatch chooses it, "Zrušit" keeps the old one.
class TouchColourDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSwatch = 64;

    explicit TouchColourDialog(const QColor& initial, QWidget* parent = nullptr);

    QColor chosen() const { return m_chosen; }
    const std::vector<TouchButton*>& swatches() const { return m_swatches; }

private:
    QColor m_chosen;
    std::vector<TouchButton*> m_swatches;
};

} // namespace valmorka
