/*
 * Shows a report table in a grid under a row of export, print and mail buttons. The model reads
 * cells straight from a table it does not own, so that table must outlive its display or be
 * replaced through showTable. The constructor fixes the caption and export buttons, resizeEvent
 * places whatever depends on the panel's size, and showTable resets the model before it sets
 * column widths.
 */
#include "ui/report_page.h"

#include "store/text.h"
#include "ui/qt_text.h"
#include "ui/touch_button.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>

namespace valmorka {

namespace {

constexpr int kButtonTop = 6;
constexpr int kButtonHeight = 44; // a fingertip
constexpr int kGridLeft = 10;
// 6 + 44 + 8 = 58, which leaves 8 pixels between the buttons and the grid.
constexpr int kGridTop = kButtonTop + kButtonHeight + 8;
constexpr int kSpacing = 5;
constexpr int kRightInset = 25;

} // namespace

// The column count is copied here while rows are read live, so a table that changes in place must
// be set again for the view to follow. The pointer changes between the begin and end calls, as a
// model reset requires.
void ReportTableModel::setTable(const Table* table) {
    beginResetModel();
    m_table = table;
    m_columns = table ? static_cast<int>(table->columnCount()) : 0;
    endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells have no children in a flat table.
    return parent.isValid() || !m_table ? 0 : static_cast<int>(m_table->rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid()) return {};
    const auto& row = m_table->rows[static_cast<size_t>(index.row())];
    const auto column = static_cast<size_t>(index.column());
    // Rows may be shorter than the widest one; their missing cells show as blank.
    if (role == Qt::DisplayRole) return column < row.size() ? qs(row[column]) : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::AlignVCenter | (m_table->kind(column) == CellKind::Number ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_table || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const auto c = static_cast<size_t>(section);
    return c < m_table->header.size() ? qs(m_table->header[c]) : QString();
}

ReportPage::ReportPage(const QString& caption, const Names& names, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(names.panel));
    setAutoFillBackground(true);
    m_caption = new QLabel(caption, this);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    // The buttons are placed from the caption's width, which is known only after this.
    m_caption->adjustSize();

    m_model = new ReportTableModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QString::fromLatin1(names.grid));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    // A fixed height spares the view from measuring the contents of every row.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    const struct {
        const char* name;
        const char16_t* text;
        QColor face;
    } buttons[5] = {{names.word, u"Word Export", QColor(0x1F, 0x5F, 0xD6)},
                    {names.excel, u"Excel Export", QColor(0x1E, 0x7B, 0x45)},
                    {names.csv, u"CSV Export", QColor(0x60, 0x60, 0x60)},
                    {names.print, u"Tisk", QColor(0xF0, 0x8A, 0x00)},
                    {names.mail, u"E-Mailem", QColor(0x6A, 0x3D, 0xB8)}};
    // The 3 * 5 pixels separate the caption from the first button: a caption 100 wide puts it at
    // 10 + 100 + 15 = 125.
    int left = kGridLeft + m_caption->width() + 3 * kSpacing;
    for (int i = 0; i < 5; ++i) {
        auto* b = new TouchButton(QString::fromUtf16(buttons[i].text), this);
        b->setObjectName(QString::fromLatin1(buttons[i].name));
        b->setFaceColour(buttons[i].face);
        b->setMinimumSize(88, kButtonHeight);
        // At least 110 wide, more when the text and its 24 pixels of margin need it.
        const int width = std::max(110, b->fontMetrics().horizontalAdvance(b->text()) + 24);
        b->setGeometry(left, kButtonTop, width, kButtonHeight);
        // Buttons start disabled and stay so until setButtonsEnabled(true).
        b->setEnabled(false);
        // Only the three export buttons advance the position. The last two are created on the same
        // spot and get their real places in resizeEvent.
        if (i < 3) left += width + kSpacing;
        m_buttons[i] = b;
    }
    m_caption->move(kGridLeft, kButtonTop + (kButtonHeight - m_caption->height()) / 2);
}

void ReportPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 35 is the left margin of 10 plus the right inset of 25. The lower bound of 0 keeps a tiny
    // panel from giving a negative size.
    m_grid->setGeometry(kGridLeft, kGridTop, std::max(0, width() - 35),
                        std::max(0, height() - kGridTop - 15));
    TouchButton* mailButton = mail();
    // The mail button moves first because the print button is placed from it: in a panel 1000 wide
    // with both 110 wide, they land at 865 and 750.
    mailButton->move(width() - kRightInset - mailButton->width(), kButtonTop);
    print()->move(mailButton->x() - kSpacing - print()->width(), kButtonTop);
}

void ReportPage::showTable(const Table* table) {
    m_model->setTable(table);
    // The reset above has already emptied the grid, so there are no columns to size.
    if (!table) return;
    // Sized to the widest text of a sample of the rows and the total line. Measuring a text's width is
    // slow next to counting its characters, so only the longest few of each column are measured:
    // measuring a sample of a year's movement would keep the screen waiting.
    const QFontMetrics m = m_grid->fontMetrics();
    const QFontMetrics mh = m_grid->horizontalHeader()->fontMetrics();
    const size_t columns = table->columnCount();
    std::vector<int> widths(columns, 0);
    for (size_t c = 0; c < table->header.size(); ++c)
        widths[c] = mh.horizontalAdvance(qs(table->header[c])) + 24;
    constexpr size_t kMeasured = 12;
    // Each entry pairs a text's length with a pointer into the table, so no text is copied; the
    // table must not change until the widths are measured.
    std::vector<std::vector<std::pair<size_t, const std::string*>>> longest(columns);
    auto consider = [&](const std::vector<std::string>& row) {
        for (size_t c = 0; c < row.size() && c < columns; ++c) {
            if (row[c].empty()) continue;
            longest[c].emplace_back(codePointCount(row[c]), &row[c]);
            // Trimming waits until 48 entries have gathered, then keeps the 12 longest in no
            // particular order. This makes the cost per cell small, and at most 47 texts per
            // column are left to measure.
            if (longest[c].size() >= 4 * kMeasured) {
                std::nth_element(longest[c].begin(), longest[c].begin() + kMeasured, longest[c].end(),
                                 [](const auto& a, const auto& b) { return a.first > b.first; });
                longest[c].resize(kMeasured);
            }
        }
    };
    // Reads every row below 4000 and about 2000 to 3000 beyond that: 10000 rows give a step of 5,
    // so rows 0, 5, 10 and so on.
    const size_t step = std::max<size_t>(1, table->rows.size() / 2000);
    for (size_t r = 0; r < table->rows.size(); r += step)
        consider(table->rows[r]);
    // The step may miss the last row, so it is added here; counting it twice does not change a
    // maximum.
    if (!table->rows.empty()) consider(table->rows.back()); // the total line
    for (size_t c = 0; c < columns; ++c) {
        for (const auto& [length, text] : longest[c])
            widths[c] = std::max(widths[c], m.horizontalAdvance(qs(*text)) + 16);
    }
    // The cap of 600 keeps one long text from pushing the other columns out of view.
    for (size_t c = 0; c < columns; ++c)
        m_grid->setColumnWidth(static_cast<int>(c), std::min(widths[c], 600));
}

void ReportPage::setButtonsEnabled(bool enabled) {
    for (auto* b : m_buttons)
        b->setEnabled(enabled);
}

} // namespace valmorka
