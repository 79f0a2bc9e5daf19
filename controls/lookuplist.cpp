// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lookuplist.h"

#include "accessible.h"
#include "lookupbox.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

// ---- DBLookupList -----------------------------------------------------------

DBLookupList::DBLookupList(DBLookupComboBox* box)
    : QWidget(box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      LookupControl([this](DataEvent e, int info) { dataEvent(e, info); }),
      box_(box),
      bar_(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("DataList"));
    // The list never takes the focus, so keys keep going to the box, which passes them on through
    // keyDown and keyPress.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    bar_->setFocusPolicy(Qt::NoFocus);
    // The bar's value is scrollState's 0, 2 or 4, not a row number (1 and 3 only while dragging);
    // without tracking, a drag is acted on once, at the release.
    bar_->setRange(0, 4);
    bar_->setSingleStep(1);
    bar_->setPageStep(1);
    bar_->setTracking(false);
    connect(bar_, &QScrollBar::actionTriggered, this,
            [this](int action) { runGuarded([this, action] { scrollAction(action); }); });
    connect(bar_, &QScrollBar::sliderReleased, this,
            [this] { runGuarded([this] { thumbReleased(); }); });
    scrollTimer_.setSingleShot(true);
    connect(&scrollTimer_, &QTimer::timeout, this, [this] { runGuarded([this] { timerScroll(); }); });
}

int DBLookupList::textHeight() const { return QFontMetrics(font()).height(); }

void DBLookupList::setRowCount(int rows)
{
    // At least one row; the height adds 2 for the one-pixel border, e.g. 7 rows of 16 px give 114.
    rows_ = std::max(1, rows);
    run_.setViewRows(rows_);
    resize(width(), rows_ * textHeight() + 2);
}

QRect DBLookupList::linesRect() const
{
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Inside the one-pixel border and left of a bar as wide as the style's scroll-bar extent; the
    // width never goes below 0.
    return {1, 1, std::max(0, width() - 2 - barWidth), rows_ * textHeight()};
}

void DBLookupList::resizeEvent(QResizeEvent* event)
{
    const QRect lines = linesRect();
    bar_->setGeometry(lines.right() + 1, 1, width() - 2 - lines.width(), height() - 2);
    QWidget::resizeEvent(event);
}

int DBLookupList::shownRows() const { return listActive() ? run_.size() : 0; }

int DBLookupList::recordIndex() const { return listActive() ? run_.currentPlace() : -1; }

QString DBLookupList::lineText(int line) const
{
    if (!listActive() || line < 0 || line >= shownRows())
        return {};
    const Field* f = link_.field();
    // Read from the cursor on each call: the key field's value of the run's row at that line.
    return f ? listCursor()->valueAt(run_.rowAt(line), f->index()).toString() : QString();
}

int DBLookupList::scrollState() const
{
    if (!listActive() || listCursor()->recordCount() == 0)
        return 0;
    const int current = listCursor()->currentIndex();
    if (current <= 0)
        return 0;
    // E.g. with 10 records: current 0 gives 0, 9 gives 4, 5 gives 2; an empty or inactive list
    // gives 0.
    return current >= listCursor()->recordCount() - 1 ? 4 : 2;
}

void DBLookupList::updateScrollBar()
{
    const bool rows = listActive() && listCursor()->recordCount() > 0;
    bar_->setVisible(rows);
    // While the user holds the thumb its position is left alone, so a data change does not pull it
    // away mid-drag.
    if (rows && !bar_->isSliderDown())
        bar_->setValue(scrollState());
}

void DBLookupList::dataEvent(DataEvent event, int info)
{
    // The run takes the change first so that lineText and the bar read the new rows.
    run_.dataEvent(event, info);
    updateScrollBar();
    update();
}

void DBLookupList::keyValueChanged()
{
    // When selectCurrent sets the key, the cursor already stands on its row, so lockPosition_
    // skips the search; otherwise the key's row, or the first row, becomes current.
    if (listActive() && !lockPosition_ && !locateKey())
        listCursor()->first();
    update();
    accessible::highlightChanged(this);
}

void DBLookupList::open(const QVariant& chosen)
{
    link_.setDataSource(box_->link_.dataSource());
    link_.setFieldName(box_->keyField());
    // The previous highlight is located first; setKeyValue then moves the cursor again only if the
    // chosen entry differs from it.
    if (!locateKey())
        listCursor()->first();
    setKeyValue(chosen);
    run_.setCursor(listCursor());   // the run taken anew around the current row
    updateScrollBar();
}

void DBLookupList::close()
{
    // Tracking stops first so the scroll timer cannot step a hidden list.
    stopTracking();
    hide();
    searchText_.clear();
}

int DBLookupList::keyIndex() const
{
    if (!keyValue_.isValid())
        return -1;
    const int shown = shownRows();
    // Lines are matched by their name, since the key field is also the list field; -1 when the
    // highlighted entry is not among the shown lines.
    for (int line = 0; line < shown; ++line)
        if (sameKey(keyValue_, lineText(line)))
            return line;
    return -1;
}

void DBLookupList::selectCurrent()
{
    // The flag keeps keyValueChanged from locating again, so the row just reached stays current
    // even when an earlier row has the same key.
    lockPosition_ = true;
    setKeyValue(currentKey());
    lockPosition_ = false;
    update();
}

void DBLookupList::keyDown(int key)
{
    if (!listActive())
        return;
    int delta = 0;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left: delta = -1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: delta = 1; break;
    case Qt::Key_PageUp: delta = 1 - rows_; break;
    case Qt::Key_PageDown: delta = rows_ - 1; break;
    case Qt::Key_Home:
        listCursor()->first();
        selectCurrent();
        return;
    case Qt::Key_End:
        listCursor()->last();
        selectCurrent();
        return;
    default: return;
    }
    const int index = keyIndex();
    if (index >= 0) {
        listCursor()->moveBy(index - recordIndex());
    } else {
        // No highlighted line in sight: only its row (or the first) is made current.
        keyValueChanged();
        delta = 0;
    }
    listCursor()->moveBy(delta);
    selectCurrent();
}

void DBLookupList::keyPress(char32_t key)
{
    processSearchKey(key);
    update();
}

void DBLookupList::selectItemAt(int y)
{
    if (!listActive())
        return;
    const QRect lines = linesRect();
    y = std::clamp(y, 0, lines.height() - 1);
    listCursor()->moveBy(y / textHeight() - recordIndex());
    selectCurrent();
}

void DBLookupList::pressAt(QPoint pos)
{
    if (!listActive())
        return;
    tracking_ = true;
    selectItemAt(pos.y());
}

void DBLookupList::moveAt(QPoint pos)
{
    if (!tracking_)
        return;
    selectItemAt(pos.y());
    // Kept for the timer; calling timerScroll now starts or stops the stepping at once.
    mouseY_ = pos.y();
    timerScroll();
}

void DBLookupList::releaseAt(QPoint pos)
{
    if (tracking_) {
        stopTracking();
        selectItemAt(pos.y());
    }
    // The box learns whether the button came up over the lines, even when this list was not
    // tracking.
    box_->listMouseUp(QRect(QPoint(0, 0), linesRect().size()).contains(pos));
}

void DBLookupList::stopTracking()
{
    tracking_ = false;
    scrollTimer_.stop();
}

// With the button held and the pointer above or below the list, the list
// steps one row at a time, sooner the farther the pointer is.
void DBLookupList::timerScroll()
{
    const int height = linesRect().height();
    int delta = 0;
    int distance = 0;
    if (mouseY_ < 0) {
        delta = -1;
        distance = -mouseY_;
    } else if (mouseY_ >= height) {
        delta = 1;
        distance = mouseY_ - height + 1;
    }
    if (delta == 0 || !tracking_) {
        scrollTimer_.stop();
        return;
    }
    // The highlight follows only when the cursor really moved; at either end it stays.
    if (listCursor()->moveBy(delta) != 0)
        selectCurrent();
    // E.g. 5 px below the lines gives distance 5 and a 125 ms wait; from 14 px on the wait is 0.
    scrollTimer_.start(std::max(0, 200 - distance * 15));
}

// Scroll bar: a row, a page of list rows less one, or the first or last row;
// the highlighted entry stays.
void DBLookupList::scrollAction(int action)
{
    if (!listActive())
        return;
    const int index = recordIndex();
    const int count = shownRows();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: listCursor()->moveBy(-index - 1); break;
    case QAbstractSlider::SliderSingleStepAdd: listCursor()->moveBy(count - index); break;
    case QAbstractSlider::SliderPageStepSub: listCursor()->moveBy(-index - count + 1); break;
    case QAbstractSlider::SliderPageStepAdd: listCursor()->moveBy(count - index + count - 2); break;
    case QAbstractSlider::SliderToMinimum: listCursor()->first(); break;
    case QAbstractSlider::SliderToMaximum: listCursor()->last(); break;
    default: return;
    }
    // The thumb snaps back to 0, 2 or 4 for the row now current.
    bar_->setSliderPosition(scrollState());
}

void DBLookupList::thumbReleased()
{
    if (!listActive())
        return;
    const int index = recordIndex();
    const int count = shownRows();
    // Positions 1 and 3 act as a page step; 2 does nothing.
    switch (bar_->sliderPosition()) {
    case 0: listCursor()->first(); break;
    case 1: listCursor()->moveBy(-index - count + 1); break;
    case 3: listCursor()->moveBy(count - index + count - 2); break;
    case 4: listCursor()->last(); break;
    default: break;
    }
    bar_->setValue(scrollState());
}

void DBLookupList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The frame uses the application palette, the lines the widget's; every line whose name
    // matches the key is highlighted.
    p.setPen(QGuiApplication::palette().color(QPalette::WindowText));   // the window-frame line
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect lines = linesRect();
    p.fillRect(lines, palette().color(QPalette::Base));
    const int h = textHeight();
    const int shown = shownRows();
    for (int line = 0; line < shown; ++line) {
        const QRect r(lines.left(), lines.top() + line * h, lines.width(), h);
        const QString name = lineText(line);
        const bool highlighted = keyValue_.isValid() && sameKey(keyValue_, name);
        if (highlighted)
            p.fillRect(r, palette().color(QPalette::Highlight));
        p.setPen(palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }
}

void DBLookupList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(event->position().toPoint() - linesRect().topLeft());
}

void DBLookupList::mouseMoveEvent(QMouseEvent* event)
{
    moveAt(event->position().toPoint() - linesRect().topLeft());
}

void DBLookupList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt(event->position().toPoint() - linesRect().topLeft());
}

// Empty, so the second click of a double-click does not reach mousePressEvent, as QWidget's
// default would send it.
void DBLookupList::mouseDoubleClickEvent(QMouseEvent*) {}
