// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rowrun.h"

#include <algorithm>

RowRun::RowRun(Cursor* cursor, int viewRows) : cursor_(cursor), viewRows_(std::max(viewRows, 1))
{
    retake();
}

void RowRun::setCursor(Cursor* cursor)
{
    cursor_ = cursor;
    top_ = 0;
    retake();
}

void RowRun::setViewRows(int rows)
{
    viewRows_ = std::max(rows, 1);
    retake();
}

int RowRun::rowCount() const
{
    if (!cursor_ || !cursor_->active())
        return 0;
    // While inserting, the run holds only the row being inserted, at place 0.
    if (cursor_->state() == Cursor::State::Insert)
        return 1;
    return int(cursor_->recordCount());
}

int RowRun::currentRow() const
{
    if (!cursor_ || !cursor_->active())
        return -1;
    if (cursor_->state() == Cursor::State::Insert)
        return 0;
    return cursor_->currentIndex();
}

// Example: 10 rows and 4 view rows give 6, so the run shows rows 6 to 9.
int RowRun::lastTop() const { return std::max(rowCount() - viewRows_, 0); }

// Example: 3 rows, 5 view rows and top 0 give a run of 3.
int RowRun::size() const { return std::clamp(rowCount() - top_, 0, viewRows_); }

int RowRun::currentPlace() const
{
    const int row = currentRow();
    return row < 0 ? -1 : row - top_;
}

void RowRun::clampTop() { top_ = std::clamp(top_, 0, lastTop()); }

void RowRun::follow()
{
    const int row = currentRow();
    if (row < 0) {
        top_ = 0;
        return;
    }
    // Only as much shift as needed: with 4 view rows, top 2 and current row 6, top becomes 3, so
    // row 6 is the last place.
    if (row < top_)
        top_ = row;
    else if (row >= top_ + viewRows_)
        top_ = row - viewRows_ + 1;
    clampTop();
}

void RowRun::retake()
{
    const int row = currentRow();
    if (row < 0) {
        top_ = 0;
        return;
    }
    // Centring: with 5 view rows and current row 20, top becomes 18; clampTop() then pulls it back
    // near the end of the cursor.
    if (row < top_ || row >= top_ + viewRows_)
        top_ = row - (viewRows_ - 1) / 2;
    clampTop();
}

void RowRun::dataEvent(DataEvent event, int /*info*/)
{
    switch (event) {
    case DataEvent::DataSetScrolled:
        follow();
        break;
    case DataEvent::DataSetChanged:
        // Both of these branches need a non-empty browsing cursor: the first applies only at row 0
        // with the beginning flag set, the second only at the last row with the end flag set.
        if (cursor_ && cursor_->active() && cursor_->state() == Cursor::State::Browse
            && !cursor_->isEmpty() && cursor_->bof() && cursor_->currentIndex() == 0)
            top_ = 0;
        else if (cursor_ && cursor_->active() && cursor_->state() == Cursor::State::Browse
                 && !cursor_->isEmpty() && cursor_->eof()
                 && cursor_->currentIndex() == cursor_->recordCount() - 1)
            top_ = lastTop();
        else
            retake();
        break;
    case DataEvent::ActiveChanged:
        // Resetting top first means a newly opened cursor whose current row lies within the first
        // viewRows rows starts its run at row 0; otherwise retake() centres the run on that row.
        top_ = 0;
        retake();
        break;
    default:
        break;
    }
}
