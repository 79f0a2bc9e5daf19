// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "lookupcontrol.h"
#include "rowrun.h"

#include <QTimer>
#include <QWidget>

class QScrollBar;
class DBLookupComboBox;

// The drop-down list of a lookup box: a window of its own, shown below or
// above the box without taking the focus from it. It draws a run of up to
// seven consecutive rows of the cursor, read from the cursor each time it
// draws; the line whose name is the highlighted entry is drawn highlighted.
class DBLookupList : public QWidget, public LookupControl {
    Q_OBJECT
public:
    explicit DBLookupList(DBLookupComboBox* box);

    int rowCount() const { return rows_; }
    void setRowCount(int rows);
    int textHeight() const;
    // The first row shown and the current row's line among the shown ones.
    int topRow() const { return run_.top(); }
    int recordIndex() const;
    // The lines' area in the list's coordinates (inside the border, left of
    // the scroll bar).
    QRect linesRect() const;
    QScrollBar* scrollBar() const { return bar_; }
    // 0 while the current row is the first, 4 while it is the last, 2 between.
    int scrollState() const;
    QString lineText(int line) const;

    // Opening: the highlighted entry's row becomes current (or the first
    // row); then the chosen entry becomes the highlighted one.
    void open(const QVariant& chosen);
    void close();
    void clearSearch() { searchText_.clear(); }

    // Keys and characters the box passes on while the list is open.
    void keyDown(int key);
    void keyPress(char32_t key);
    // The mouse, in the lines' coordinates: a press (also one passed on from
    // the box when a drag enters the list), moves and the release.
    void pressAt(QPoint pos);
    void moveAt(QPoint pos);
    void releaseAt(QPoint pos);
    bool tracking() const { return tracking_; }
    void stopTracking();

protected:
    void keyValueChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dataEvent(DataEvent event, int info);
    int keyIndex() const;
    int shownRows() const;
    void selectItemAt(int y);
    void selectCurrent();
    void timerScroll();
    void scrollAction(int action);
    void thumbReleased();
    void updateScrollBar();

    DBLookupComboBox* box_;
    QScrollBar* bar_;
    RowRun run_;
    int rows_ = 7;
    bool lockPosition_ = false;
    bool tracking_ = false;
    int mouseY_ = 0;
    QTimer scrollTimer_;
};
