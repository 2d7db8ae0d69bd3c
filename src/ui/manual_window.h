#pragma once

#include "ui/small_screen.h"

#include <functional>
#include <vector>

class QTextBrowser;

namespace valmorka {

class TouchButton;

// The program's own manual in Czech (docs/manual, built into the program as Markdown): the chapters as
// buttons on the left, the chapter beside them, the links between chapters followed. No PDF viewer
// is needed; a shop's own Manual.pdf beside the program is offered by a button while it is there.
class ManualWindow : public SmallScreen {
    Q_OBJECT
public:
    struct ShopManual {
        std::function<bool()> exists;
        std::function<void()> open;
    };

    ManualWindow(ShopManual shopManual, ShowTill showTill);

    QTextBrowser* browser() const { return m_browser; }
    const std::vector<TouchButton*>& chapters() const { return m_chapters; }
    // A chapter by its file name ("prodej.md").
    void showChapter(const QString& file);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ShopManual m_shopManual;
    QTextBrowser* m_browser;
    TouchButton* m_shopManualButton;
    std::vector<TouchButton*> m_chapters;
};

} // namespace valmorka
