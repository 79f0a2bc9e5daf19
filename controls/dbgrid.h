// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "fieldlink.h"
#include "rowrun.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

#include <optional>

class QScrollBar;

// A read-only, data-aware grid: one row per row of its data source's cursor,
// in the cursor's order, showing a run of whole rows that always holds the
// current row. No title row, no indicator, no lines, no in-place editing.
// Keys, mouse and scroll bar move the shared cursor; Ctrl+Delete deletes the
// current row after a confirmation. Only the rows on screen are read.
class DBGrid : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString fieldName;
        int width = 64;
        std::optional<QFont> font;      // the grid's font when not set
        std::optional<QColor> colour;   // the grid's text colour when not set
    };

    explicit DBGrid(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return link_.dataSource(); }
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return columns_; }

    // A text line of the grid's font plus 3 pixels; the columns' fonts do not count.
    int rowHeight() const;
    // Whole rows that fit in the grid's height.
    int visibleRowCount() const;
    // The cursor position (0-based) of the first row on screen.
    int topRow() const { return run_.top(); }
    // Rows on screen that hold a row of the cursor.
    int shownRowCount() const;
    // Where screen row `row` (0 = top) is drawn, across all columns.
    QRect rowRect(int row) const;
    QScrollBar* verticalScrollBar() const { return bar_; }

    void dataEvent(DataEvent event, int info);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Cursor* activeCursor() const;
    int columnsWidth() const;
    int rowCount() const;
    int currentRow() const;
    void fitRows();
    void layoutScrollBar();
    void syncScrollBar();
    void moveTo(int row);
    void scrollAction(int action);
    void deleteCurrentRow();

    FieldLink link_{[this](DataEvent event, int info) { dataEvent(event, info); }};
    QList<Column> columns_;
    QScrollBar* bar_;
    RowRun run_;
    int wheelRemainder_ = 0;
    bool syncing_ = false;
};
