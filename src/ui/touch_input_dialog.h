#pragma once

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;

namespace valmorka {

class TouchButton;

// A finger-sized input box with its own keys: a numeric keypad for numbers, a Czech keyboard for text.
// The pre-filled text is selected, so the first key replaces it; Enter confirms, Escape cancels.
class TouchInputDialog : public QDialog {
    Q_OBJECT
public:
    enum class Keys { Numeric, Text };

    TouchInputDialog(const QString& caption, const QString& prompt, const QString& prefilled, Keys keys,
                     QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* field() const { return m_field; }
    // The key whose caption is `label` ("7", ",", "OK", "Zrušit", …), or null.
    TouchButton* key(const QString& label) const;

private:
    void buildNumericKeys(QWidget* pad);
    void buildTextKeys(QWidget* pad);
    TouchButton* addKey(QWidget* pad, const QString& label, const QColor& face);
    void type(const QString& text);
    void setShifted(bool shifted);

    QLabel* m_prompt;
    QLineEdit* m_field;
    std::vector<TouchButton*> m_keys;
    std::vector<TouchButton*> m_letters;
    TouchButton* m_shift = nullptr;
};

} // namespace valmorka
