// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbgrid.h"

#include "accessible.h"
#include "error.h"
#include "messagebox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>


DBGrid::DBGrid(QWidget* parent) : QWidget(parent), bar_(new QScrollBar(Qt::Vertical, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // NoFocus keeps the arrow and page keys with the grid's own keyPressEvent.
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setTracking(false);
    bar_->setSingleStep(1);
    // The bar stays hidden until syncScrollBar finds at least two rows.
    bar_->hide();
    // actionTriggered arrives with the slider position already moved by the bar, and scrollAction
    // turns that into a cursor move. Because tracking is off, a dragged thumb moves no row until
    // release, which sends SliderMove once more with the slider no longer down.
    connect(bar_, &QScrollBar::actionTriggered, this, &DBGrid::scrollAction);
    connect(bar_, &QScrollBar::sliderReleased, this, [this] { scrollAction(QAbstractSlider::SliderMove); });
}

void DBGrid::setDataSource(DataSource* source)
{
    // Rebinding the same source would take the run anew for nothing, so it is skipped.
    if (link_.dataSource() == source)
        return;
    // The run follows the new cursor, or none when the source is null, before the link is switched
    // and the bar is resynced.
    run_.setCursor(source ? source->cursor() : nullptr);
    link_.setDataSource(source);
    syncScrollBar();
    update();
}

void DBGrid::setColumns(const QList<Column>& columns)
{
    columns_ = columns;
    update();
}

Cursor* DBGrid::activeCursor() const
{
    // An inactive link counts as no cursor, so every caller treats a closed source like a missing
    // one.
    return link_.active() ? link_.cursor() : nullptr;
}

// With a font 16 pixels high, each row is 19 pixels.
int DBGrid::rowHeight() const { return fontMetrics().height() + 3; }

// A partial row does not count: a height of 100 with 19-pixel rows gives 5.
int DBGrid::visibleRowCount() const { return height() / rowHeight(); }

int DBGrid::rowCount() const
{
    const Cursor* c = activeCursor();
    return c ? c->recordCount() : 0;
}

int DBGrid::currentRow() const
{
    const Cursor* c = activeCursor();
    // During an insert the new row has no place in the list, so -1 is returned: no row is
    // highlighted and moveTo moves by 0.
    return c && c->state() != Cursor::State::Insert ? c->currentIndex() : -1;
}

int DBGrid::shownRowCount() const { return run_.size(); }

int DBGrid::columnsWidth() const
{
    int w = 0;
    for (const Column& c : columns_)
        w += c.width;
    return w;
}

QRect DBGrid::rowRect(int row) const { return QRect(0, row * rowHeight(), columnsWidth(), rowHeight()); }

void DBGrid::dataEvent(DataEvent event, int info)
{
    switch (event) {
    case DataEvent::CheckBrowseMode:
    case DataEvent::UpdateRecord:
        // CheckBrowseMode and UpdateRecord ask for pending input, and the grid has none.
        return;   // nothing is edited here
    default:
        // The run is updated first, because the bar and the paint both read its top and size.
        run_.dataEvent(event, info);
        syncScrollBar();
        update();
        accessible::gridChanged(this);
    }
}

// The number of whole rows that fit changed: the run is taken anew.
void DBGrid::fitRows()
{
    run_.setViewRows(visibleRowCount());
    syncScrollBar();
    update();
}

void DBGrid::layoutScrollBar()
{
    // The bar takes the style's scroll bar width on the right edge over the full height; it is a
    // child, so it is drawn over any columns reaching under it.
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_);
    bar_->setGeometry(width() - w, 0, w, height());
}

void DBGrid::syncScrollBar()
{
    const int count = rowCount();
    // While syncing_ is set, scrollAction returns at once, so setting the range and value here
    // never moves the cursor.
    syncing_ = true;
    // There is one bar position per row, 0 to count-1; with no rows the range is 0 to 0.
    bar_->setRange(0, std::max(0, count - 1));
    bar_->setPageStep(1);   // a small thumb that marks the current row's place
    // An insert (current row -1) shows the thumb at 0.
    bar_->setValue(std::max(0, currentRow()));
    syncing_ = false;
    bar_->setVisible(count > 1);
}

void DBGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is placed before the rows are fitted, because fitRows resyncs it.
    layoutScrollBar();
    fitRows();
}

void DBGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes rowHeight and with it how many rows fit.
    if (event->type() == QEvent::FontChange)
        fitRows();
}

void DBGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    accessible::gridFocused(this);
}

void DBGrid::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void DBGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor background = palette().color(QPalette::Base);
    // With WA_OpaquePaintEvent Qt does not clear the widget, so the whole rect is filled here
    // first.
    p.fillRect(rect(), background);
    Cursor* c = activeCursor();
    if (!c)
        return;
    const int current = currentRow();
    const int shown = shownRowCount();
    // The current row is marked only while the grid has the focus; the focus events repaint for
    // that.
    const bool marked = hasFocus();
    for (int r = 0; r < shown; ++r) {
        // Screen row r shows cursor row top + r, so only shown rows are read from the cursor.
        const int row = run_.top() + r;
        const bool highlight = marked && row == current;
        int x = 0;
        for (const Column& col : columns_) {
            const QRect cell(x, r * rowHeight(), col.width, rowHeight());
            x += col.width;
            // The highlight is filled before the field lookup, so it also spans columns that name
            // no field.
            if (highlight)
                p.fillRect(cell, palette().color(QPalette::Highlight));
            const Field* field = c->findField(col.fieldName);
            if (!field)
                continue;
            // Clip, font and pen are saved and restored around each cell so that a column's font
            // or colour does not leak into the next one.
            p.save();
            p.setClipRect(cell);
            p.setFont(col.font.value_or(font()));
            p.setPen(highlight ? palette().color(QPalette::HighlightedText)
                               : col.colour.value_or(palette().color(QPalette::Text)));
            // The text is inset 2 pixels from the top-left and kept to one line; the clip cuts
            // what overflows the cell.
            p.drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       c->valueAt(row, field->index()).toString());
            p.restore();
        }
    }
}

// Makes cursor row `row` current by a move from the current row.
void DBGrid::moveTo(int row)
{
    // The move is relative: with the current row at 7 and a target of 3, moveBy(-4). During an
    // insert, with the current row at -1, it moves by 0.
    if (Cursor* c = activeCursor())
        c->moveBy(currentRow() < 0 ? 0 : row - currentRow());
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    Cursor* c = activeCursor();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // A page is at least one row, even when the grid is shorter than a row.
    const int page = std::max(1, visibleRowCount());
    // The last shown row; with no rows shown it equals the top.
    const int bottom = run_.top() + std::max(0, shownRowCount() - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        if (c)
            ctrl ? moveTo(run_.top()) : c->prior();
        break;
    case Qt::Key_Down:
        if (c)
            ctrl ? moveTo(bottom) : c->next();
        break;
    case Qt::Key_Left:
        if (c && !ctrl)
            c->prior();
        break;
    case Qt::Key_Right:
        if (c && !ctrl)
            c->next();
        break;
    case Qt::Key_PageUp:
        if (c)
            ctrl ? moveTo(run_.top()) : void(c->moveBy(-page));
        break;
    case Qt::Key_PageDown:
        if (c)
            ctrl ? moveTo(bottom) : void(c->moveBy(page));
        break;
    case Qt::Key_Home:
        if (c)
            c->first();
        break;
    case Qt::Key_End:
        if (c)
            c->last();
        break;
    case Qt::Key_Delete:
        if (ctrl)
            deleteCurrentRow();
        break;
    case Qt::Key_Escape:
        if (c)
            c->cancel();
        break;
    default:
        // Returns without accept, so the event keeps the state the base handler left and can go on
        // to the parent.
        QWidget::keyPressEvent(event);   // not the grid's: passed on
        return;
    }
    event->accept();
}

void DBGrid::deleteCurrentRow()
{
    Cursor* c = activeCursor();
    // Nothing is asked when there is no cursor, no row, or the cursor allows no change.
    if (!c || c->recordCount() == 0 || !c->canModify())
        return;
    // The row is removed only when the answer is Ok.
    if (messagebox::ask({QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel})
        == QMessageBox::Ok)
        c->remove();
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    // Any press takes the focus, even one outside the rows.
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    // With 19-pixel rows, y = 45 gives screen row 2.
    const int row = at.y() / rowHeight();
    event->accept();
    // Presses right of the columns or below the last shown row move nothing.
    if (at.x() < 0 || at.x() >= columnsWidth() || at.y() < 0 || row >= shownRowCount())
        return;
    // A press on the current row starts no move.
    if (run_.top() + row != currentRow())
        moveTo(run_.top() + row);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted and otherwise ignored, so the second press of a double click moves no row and goes
    // no further.
    event->accept();   // the first press did it all
}

// The wheel moves the current row, one row a notch.
void DBGrid::wheelEvent(QWheelEvent* event)
{
    event->accept();
    Cursor* c = activeCursor();
    if (!c)
        return;
    // Deltas add up until they reach a notch of 120: two high-resolution deltas of 60 make one
    // step. Integer division keeps the remainder's sign, so -200 gives one step down with -80 left
    // over.
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps)
        c->moveBy(-steps);
}

// Every action of the scroll bar moves the current row; the bar then shows
// where the cursor stands.
void DBGrid::scrollAction(int action)
{
    if (syncing_)
        return;
    Cursor* c = activeCursor();
    if (!c)
        return;
    try {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            // A single step up goes to the row just above the screen, and a single step down to
            // the one just below the last shown row, so the run scrolls by one.
            moveTo(run_.top() - 1);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            moveTo(run_.top() + shownRowCount());
            break;
        case QAbstractSlider::SliderPageStepSub:
            // A page step moves by the rows that fit, not by the bar's page step of 1.
            c->moveBy(-std::max(1, visibleRowCount()));
            break;
        case QAbstractSlider::SliderPageStepAdd:
            c->moveBy(std::max(1, visibleRowCount()));
            break;
        case QAbstractSlider::SliderToMinimum:
            c->first();
            break;
        case QAbstractSlider::SliderToMaximum:
            c->last();
            break;
        case QAbstractSlider::SliderMove:
            // While the thumb is held nothing moves. On release the 0-based position is clamped
            // into the rows and made 1-based for setRecNo: position 4 gives record 5.
            if (!bar_->isSliderDown())   // a dragged thumb moves the row when released
                c->setRecNo(std::clamp(bar_->sliderPosition(), 0, std::max(0, rowCount() - 1)) + 1);
            break;
        default:
            break;
        }
    } catch (const Error& e) {
        // The bar may be in the middle of a press that repeats its action:
        // end the press, then let the error reach the error box from a clean
        // place.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar_, &release);
        QMetaObject::invokeMethod(
            this, [e] { throw e; }, Qt::QueuedConnection);
    }
    // After every action, even a failed one, the thumb is put back on the cursor's row, replacing
    // the bar's own adjustment.
    bar_->setSliderPosition(std::max(0, currentRow()));
}
