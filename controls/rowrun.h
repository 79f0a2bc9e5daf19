// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cursor.h"

// The run of rows that a list or grid of N visible rows shows: consecutive rows
// of the cursor, in the cursor's order, that always contain the current row.
//
// The view feeds every notice it gets from its data source into dataEvent()
// before it paints, then shows rows top() .. top() + size() - 1 (0-based, in the
// cursor's order; Cursor::valueAt(row, field) gives their values) with the
// current row at place currentPlace() of the run.
//
// How the run follows the cursor:
// - a step (DataSetScrolled) that leaves the run shifts it just far enough to
//   hold the current row again, so one step past the run's first or last row
//   shifts it by one row; a step inside the run leaves it where it is;
// - after first the run starts at the first row, after last it ends at the
//   last row (DataSetChanged with the cursor's beginning or end flag set);
// - after a jump (locate, go to record number), a store, a cancel or a delete
//   (any other DataSetChanged), and when the cursor opens or closes, the run is
//   taken anew around the current row: it stays where it was if the current
//   row is still inside it (moved up only as far as needed to stay full at the
//   end of the cursor), otherwise the current row is put in its middle.
// - While a new row is inserted into an empty cursor the run is that one row.
//
// Several views of one cursor each keep their own run.
class RowRun {
public:
    explicit RowRun(Cursor* cursor = nullptr, int viewRows = 1);

    Cursor* cursor() const { return cursor_; }
    void setCursor(Cursor* cursor);   // takes the run anew
    int viewRows() const { return viewRows_; }
    void setViewRows(int rows);   // at least 1; takes the run anew

    void dataEvent(DataEvent event, int info);
    // Takes the run anew around the current row (see above).
    void retake();

    int top() const { return top_; }   // cursor row of the run's first place
    int size() const;                  // rows in the run: 0 .. viewRows()
    int currentPlace() const;          // -1 when the cursor has no current row
    int rowAt(int place) const { return top_ + place; }

private:
    int rowCount() const;     // rows the run can draw from
    int currentRow() const;   // -1 when none
    int lastTop() const;      // the largest top that keeps the run full
    void follow();            // after a step
    void clampTop();

    Cursor* cursor_;
    int viewRows_;
    int top_ = 0;
};
