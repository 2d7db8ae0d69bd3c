/*
 * Sizes and places windows within the available area of their screen, and wraps contents in
 * scrolling areas. keepOnScreen installs an event filter that calls fitOnScreen when the program
 * shows the window, and again once its frame is known.
 */
#include "ui/screen_area.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>
#include <QWidget>

namespace valmorka {

namespace {

// Room kept for a frame that is not known yet: a title bar and thin borders.
constexpr int kTitleBar = 30;
constexpr int kBorders = 8;

// Zero in both directions until the window manager has framed the window.
QSize frameOf(const QWidget& window) {
    return window.frameGeometry().size() - window.size();
}

class OnScreen : public QObject {
public:
    // Being a child of the window, the filter is destroyed with it.
    explicit OnScreen(QWidget& window) : QObject(&window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window) return false;
        // Spontaneous show events come from the window system, such as a restore, and leave the
        // window where it was.
        if (event->type() == QEvent::Show && !event->spontaneous() && !m_window.isMaximized()) {
            fitOnScreen(m_window);
            m_framePending = frameOf(m_window).isNull();
        } else if (m_framePending && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   !frameOf(m_window).isNull()) {
            // Cleared before fitting, because fitOnScreen moves and resizes the window and those
            // events come back to this filter.
            m_framePending = false;
            if (!m_window.isMaximized()) fitOnScreen(m_window);
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_framePending = false;
};

} // namespace

void centreOnScreen(QWidget& window) {
    if (const QScreen* s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

void fillScreen(QWidget& window) {
    if (const QScreen* s = window.screen()) {
        // resize() takes the size without the frame, so the frame is subtracted first.
        window.resize(s->availableGeometry().size() - (window.frameGeometry().size() - window.size()));
        centreOnScreen(window);
    }
}

void fitOnScreen(QWidget& window) {
    const QScreen* s = window.screen();
    if (!s) return;
    QSize frame = frameOf(window);
    if (frame.height() <= 0) frame = QSize(kBorders, kTitleBar);
    const QSize room = s->availableGeometry().size() - frame;
    // The minimum size is applied last and so wins over the room. With 1024 × 768 available and no
    // frame yet, the room is 1016 × 738.
    const QSize fitted = window.size().boundedTo(room).expandedTo(window.minimumSize());
    if (fitted != window.size()) window.resize(fitted);
    centreOnScreen(window);
    // A frame larger than the room still keeps its title on the screen.
    QRect placed = window.frameGeometry();
    const QRect area = s->availableGeometry();
    // Centring a frame 820 high in an area of 768 puts its top at -26; it moves back to 0 and
    // overhangs at the bottom instead.
    if (placed.top() < area.top() || placed.left() < area.left())
        window.move(std::max(placed.left(), area.left()) + (window.x() - placed.left()),
                    std::max(placed.top(), area.top()) + (window.y() - placed.top()));
}

void keepOnScreen(QWidget& window) {
    window.installEventFilter(new OnScreen(window));
}

QScrollArea* scrollable(QWidget* content) {
    auto* area = new QScrollArea;
    // The name derives from the content's, so name the content before calling this.
    area->setObjectName(content->objectName() + QStringLiteral("Posuv"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
    return area;
}

void scrollInside(QWidget* page) {
    QLayout* layout = page->layout();
    if (!layout) return;
    auto* content = new QWidget;
    content->setObjectName(page->objectName() + QStringLiteral("Obsah"));
    content->setLayout(layout); // takes the layout and the widgets it holds from the page
    // Works only after the old layout has left, as a widget accepts no second layout.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollable(content));
}

} // namespace valmorka
