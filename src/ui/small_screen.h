#pragma once

#include <QWidget>

#include <functional>

namespace valmorka {

// A window opened from the till: centred on the screen whenever the program shows it (a maximised one
// fills it anyway), Esc closes it, and closing it shows the till again. A subclass that handles these events
// itself calls the base's handler first.
class SmallScreen : public QWidget {
    Q_OBJECT
public:
    // Shows the till screen again, raised and active.
    using ShowTill = std::function<void()>;

    SmallScreen(const char* objectName, const QString& title, ShowTill showTill);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showTillAgain() const;

private:
    ShowTill m_showTill;
};

} // namespace valmorka
