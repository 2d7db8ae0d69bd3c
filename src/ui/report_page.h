#pragma once

#include "ports/document.h"

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QTableView;

namespace valmorka {

class TouchButton;

// A report as its grid shows it. The table belongs to the screen's core object and stays where it is;
// the model is reset whenever that object replaces it.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setTable(const Table* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const Table* m_table = nullptr;
    int m_columns = 0;
};

// One report panel: its caption, the grid and the five buttons "Word Export", "Excel Export",
// "CSV Export", "Tisk" and "E-Mailem". On resize the grid fills the panel from (10, 35) leaving 35 and 50
// pixels, the buttons stand at top 6, "E-Mailem" 25 pixels inside the right edge and "Tisk" 5 pixels
// to its left; the export buttons keep their places.
class ReportPage : public QWidget {
    Q_OBJECT
public:
    struct Names {
        const char* panel;
        const char* grid;
        const char* word;
        const char* excel;
        const char* csv;
        const char* print;
        const char* mail;
    };
    ReportPage(const QString& caption, const Names& names, QWidget* parent = nullptr);

    QTableView* grid() const { return m_grid; }
    TouchButton* wordExport() const { return m_buttons[0]; }
    TouchButton* excelExport() const { return m_buttons[1]; }
    TouchButton* csvExport() const { return m_buttons[2]; }
    TouchButton* print() const { return m_buttons[3]; }
    TouchButton* mail() const { return m_buttons[4]; }

    // Shows `table` (nullptr: an empty grid) and sizes the columns to their text.
    void showTable(const Table* table);
    void setButtonsEnabled(bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_caption;
    QTableView* m_grid;
    ReportTableModel* m_model;
    TouchButton* m_buttons[5];
};

} // namespace valmorka
