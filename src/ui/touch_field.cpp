/*
 * Lets a line edit be filled in through a modal on-screen keyboard. An event filter that notices a
 * touch release and a key action at the end of wider fields both lead to openKeyboard, which takes
 * caption, key set and limits from the field, runs the dialog and inserts the accepted text. A
 * dynamic property on the field marks it as attached, so a second pass over the same window adds
 * nothing twice.
 */
#include "ui/touch_field.h"

#include "ui/touch_input_dialog.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace valmorka {

namespace {

const char* const kAttached = "valmorkaTouchKeyboard";
constexpr int kNarrowestWithKey = 90;

// A validator counts as the sign of a number whatever it checks, so a text field that is given one
// gets the numeric keypad too.
bool isNumberField(const QLineEdit* field) {
    return field->validator() != nullptr ||
           (field->inputMethodHints() &
            (Qt::ImhFormattedNumbersOnly | Qt::ImhDigitsOnly | Qt::ImhPreferNumbers));
}

// The label that stands before the field in its grid, or its buddy; else its hint.
QString captionOf(QLineEdit* field) {
    QWidget* window = field->window();
    // The line edit of an editable combo box is a child of the box, and it is the box that a label
    // or a grid refers to.
    QWidget* owner = qobject_cast<QComboBox*>(field->parentWidget()) ? field->parentWidget() : field;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == owner) return label->text();
    }
    for (QGridLayout* grid : window->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(owner);
        if (index < 0) continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // Walks left in the field's row, past empty cells, other widgets and blank labels, to the
        // nearest label with text.
        for (int c = column - 1; c >= 0; --c) {
            QLayoutItem* item = grid->itemAtPosition(row, c);
            if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr) {
                if (!label->text().isEmpty()) return label->text();
            }
        }
    }
    return field->placeholderText().isEmpty() ? window->windowTitle() : field->placeholderText();
}

QIcon keyboardIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x50, 0x70), 2));
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
    p.setBrush(QColor(0x40, 0x50, 0x70));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        for (int key = 0; key < 5; ++key)
            p.drawRect(QRectF(5 + key * 5, 10 + row * 5, 3, 3));
    }
    p.drawRect(QRectF(9, 20, 14, 2));
    return QIcon(pixmap);
}

void openKeyboard(QLineEdit* field) {
    if (!field->isEnabled() || field->isReadOnly()) return;
    // Colons are taken out and one is put back, so "Cena" and "Cena:" both end up as "Cena:".
    const QString caption = captionOf(field).remove(QLatin1Char(':')).trimmed();
    TouchInputDialog dialog(field->window()->windowTitle(), caption + QStringLiteral(":"), field->text(),
                            isNumberField(field) ? TouchInputDialog::Keys::Numeric
                                                 : TouchInputDialog::Keys::Text,
                            field->window());
    // A hidden password stays hidden in the dialog, and the answer cannot grow longer than the
    // field would hold.
    dialog.field()->setEchoMode(field->echoMode());
    dialog.field()->setMaxLength(field->maxLength());
    // exec() runs an event loop of its own, in which the field may be deleted; the guarded pointer
    // is then null and the answer is dropped.
    QPointer<QLineEdit> target(field);
    if (dialog.exec() != QDialog::Accepted || !target) return;
    // As if typed: the screen's own handlers of typing take the answer.
    target->setFocus(Qt::OtherFocusReason);
    // insert() replaces the selection and applies the field's validator, which setText() would
    // bypass.
    target->selectAll();
    target->insert(dialog.text());
}

// Is a child of the field it watches and so dies with it, which is why a plain pointer to the
// field will do.
class TouchOpener : public QObject {
public:
    explicit TouchOpener(QLineEdit* field) : QObject(field), m_field(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointingDevice* device = mouse->pointingDevice();
            // Mouse events that Qt makes from a touch still name the touch screen as their device,
            // which tells a tap from a mouse click.
            if (device && device->type() == QInputDevice::DeviceType::TouchScreen) {
                QPointer<QLineEdit> field(m_field);
                // The dialog waits for the next turn of the event loop; opened here, it would hold
                // back the release until it closed.
                QTimer::singleShot(0, m_field, [field] {
                    if (field) openKeyboard(field);
                });
            }
        }
        return false;
    }

private:
    QLineEdit* m_field;
};

} // namespace

void attachTouchKeyboard(QLineEdit* field) {
    if (!field || field->property(kAttached).toBool()) return;
    field->setProperty(kAttached, true);
    field->installEventFilter(new TouchOpener(field));
    // A field narrower than this (a rate, a currency) would lose its text to the key; a tap opens it.
    if (field->maximumWidth() < kNarrowestWithKey) return;
    QAction* key = field->addAction(keyboardIcon(), QLineEdit::TrailingPosition);
    key->setObjectName(QStringLiteral("Klavesnice"));
    key->setToolTip(QStringLiteral("Klávesnice na obrazovce"));
    QPointer<QLineEdit> target(field);
    QObject::connect(key, &QAction::triggered, field, [target] {
        if (target) openKeyboard(target);
    });
}

void attachTouchKeyboards(QWidget* root) {
    for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(field->parentWidget())) continue;
        attachTouchKeyboard(field);
    }
}

} // namespace valmorka
