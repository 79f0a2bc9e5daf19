// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lookupbox.h"

#include "accessible.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <qdrawutil.h>

#include <utility>

// ---- DBLookupComboBox ------------------------------------------------------

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QWidget(parent), LookupControl([this](DataEvent e, int info) { dataEvent(e, info); })
{
    // paintEvent covers every pixel (panel, text area, button), so nothing needs erasing first;
    // the list is a child object of the box and is deleted with it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    list_ = new DBLookupList(this);
}

DBLookupComboBox::~DBLookupComboBox()
{
    // The application filter is installed only while the list is open; removing one that is not
    // installed is ignored.
    qApp->removeEventFilter(this);
}

void DBLookupComboBox::setKeyField(const QString& name)
{
    // The shown text is recomputed from the new field at once.
    link_.setFieldName(name);
    keyValueChanged();
}

QColor DBLookupComboBox::color() const { return palette().color(QPalette::Base); }

void DBLookupComboBox::setColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    // Colours live in the palette; dropDown copies Base and Text onto the list's lines.
    setPalette(p);
}

QColor DBLookupComboBox::textColor() const { return palette().color(QPalette::Text); }

void DBLookupComboBox::setTextColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

QSize DBLookupComboBox::sizeHint() const
{
    // The width stays as the box was sized; only the height follows the font. Example: font height
    // 16 gives 24.
    return {width(), QFontMetrics(font()).height() + 8};
}

void DBLookupComboBox::changeEvent(QEvent* event)
{
    // The height follows the font.
    if (event->type() == QEvent::FontChange)
        resize(width(), sizeHint().height());
    QWidget::changeEvent(event);
}

void DBLookupComboBox::dataEvent(DataEvent event, int)
{
    if (event == DataEvent::ActiveChanged) {
        // A source that becomes inactive closes an open list without a choice; the repaint turns
        // the arrow grey or black.
        if (!listActive())
            closeUp(false);
        update();
    }
}

void DBLookupComboBox::keyValueChanged()
{
    const Field* f = link_.field();
    // The text is the field's string only when locateKey() finds the key, else empty; the old text
    // goes to the accessibility notice.
    const QString before = std::exchange(text_, f && locateKey() ? f->asString() : QString());
    update();
    accessible::chosenChanged(this, before);
}

QRect DBLookupComboBox::buttonRect() const
{
    const QRect client = rect().adjusted(2, 2, -2, -2);
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Example: box 120x24, client (2,2) to (117,21); with w 16 the button starts at 117 - 16 + 1 =
    // 102 and ends at 117.
    return {client.right() - w + 1, client.top(), w, client.height()};
}

void DBLookupComboBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    qDrawWinPanel(&p, rect(), palette(), true);
    const QRect client = rect().adjusted(2, 2, -2, -2);
    const QRect button = buttonRect();
    const QRect textArea(client.left(), client.top(), button.left() - client.left(), client.height());
    p.fillRect(textArea, palette().color(QPalette::Base));
    const QRect inner = textArea.adjusted(1, 1, -1, -1);
    // The highlight and focus frame show only while the box has the focus and the list is closed.
    const bool selected = hasFocus() && !listVisible_;
    if (selected)
        p.fillRect(inner, palette().color(QPalette::Highlight));
    p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    p.drawText(inner.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    if (selected) {
        // The dotted focus frame.
        QPen dots(palette().color(QPalette::HighlightedText), 1, Qt::CustomDashLine);
        dots.setDashPattern({1, 1});
        p.setPen(dots);
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
    // The drop-down button.
    const QBrush face = palette().brush(QPalette::Button);
    if (pressed_)
        qDrawPlainRect(&p, button, palette().color(QPalette::Dark), 1, &face);
    else
        qDrawWinButton(&p, button, palette(), false, &face);
    // A solid arrowhead, 7 px wide and 4 px high, centred; grey with a white
    // shadow while the list source is closed.
    const QPoint centre = button.center() + QPoint(pressed_ ? 1 : 0, pressed_ ? 1 : 0);
    auto arrowAt = [&](QPoint offset, const QColor& colour) {
        p.setPen(colour);
        for (int row = 0; row < 4; ++row) {
            const int y = centre.y() - 1 + row + offset.y();
            p.drawLine(centre.x() - 3 + row + offset.x(), y, centre.x() + 3 - row + offset.x(), y);
        }
    };
    // The arrow's colours come from the application palette, so setColor and setTextColor leave it
    // unchanged.
    if (listActive()) {
        arrowAt({0, 0}, QGuiApplication::palette().color(QPalette::ButtonText));
    } else {
        arrowAt({1, 1}, QGuiApplication::palette().color(QPalette::Light));
        arrowAt({0, 0}, QGuiApplication::palette().color(QPalette::Dark));
    }
}

// ---- the list ----------------------------------------------------------

void DBLookupComboBox::dropDown()
{
    // Opening twice or on an inactive source does nothing.
    if (listVisible_ || !listActive())
        return;
    list_->setFont(font());
    // The box's colours on the lines; the rest (scroll bar, frame) as usual.
    QPalette colours = QGuiApplication::palette();
    colours.setColor(QPalette::Base, color());
    colours.setColor(QPalette::Text, textColor());
    list_->setPalette(colours);
    list_->resize(width(), list_->height());
    const int count = listCursor()->recordCount();
    // Example with dropDownRows_ 7: 3 records give 3 rows, 10 give 7, and 0 records also give 7.
    list_->setRowCount(count > 0 && count < dropDownRows_ ? count : dropDownRows_);
    list_->open(keyValue_);

    const QPoint at = mapToGlobal(QPoint(0, 0));
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    // The list goes below the box, or above it if its bottom would pass the screen's bottom.
    // Example: box at y 1000, height 24, list 150 high, screen 1080 high: 1174 > 1080, so y = 850.
    int y = at.y() + height();
    if (y + list_->height() > area.top() + area.height())
        y = at.y() - list_->height();
    list_->move(at.x(), y);
    list_->show();
    list_->raise();
    listVisible_ = true;
    // The application-wide filter lets presses elsewhere and moves of the window close the list.
    qApp->installEventFilter(this);
    update();
}

void DBLookupComboBox::closeUp(bool accept)
{
    if (!listVisible_)
        return;
    qApp->removeEventFilter(this);
    stopTracking();
    // The list's key is read before it is closed; setKeyValue runs last, after tracking, filter
    // and search text are cleared, and only if the source is still active.
    const QVariant chosen = list_->keyValue();
    list_->close();
    listVisible_ = false;
    searchText_.clear();
    update();
    accessible::listClosed(this);
    if (accept && listActive())
        setKeyValue(chosen);
}

void DBLookupComboBox::listMouseUp(bool inside)
{
    // A release inside the list accepts its entry, outside closes without a choice.
    stopTracking();
    closeUp(inside);
}

// A press anywhere else in the window closes the list without acceptance and
// then acts as usual.
bool DBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The list stays put on the screen: moving the window closes it.
    if (listVisible_ && watched == window() && event->type() == QEvent::Move)
        closeUp(false);
    if (listVisible_
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
        && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Presses on the box are left to mousePressEvent and those in the list to the list itself.
        if (widget != this && widget != list_ && !list_->isAncestorOf(widget))
            closeUp(false);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- keyboard ---------------------------------------------------------

void DBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (listActive() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // Alt with Up or Down toggles the list, accepting the entry when it closes.
        if (alt) {
            if (listVisible_)
                closeUp(true);
            else
                dropDown();
        } else if (!listVisible_) {
            // Up and Down step from the chosen entry's row, not from the row on show.
            if (!locateKey())
                listCursor()->first();
            else
                listCursor()->moveBy(key == Qt::Key_Up ? -1 : 1);
            setKeyValue(currentKey());
        } else {
            list_->keyDown(key);
        }
        event->accept();
        return;
    }
    if (listVisible_) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: closeUp(true); break;
        case Qt::Key_Escape: closeUp(false); break;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: list_->keyDown(key); break;
        // Backspace reaches the list as a character, like typed text.
        case Qt::Key_Backspace: list_->keyPress(U'\b'); break;
        default:
            if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                break;
            // Typed text goes to the list one character at a time; modifier combinations are
            // dropped.
            for (char32_t c : event->text().toUcs4())
                list_->keyPress(c);
            break;
        }
        event->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
    // Backspace and Escape restart the incremental search.
    case Qt::Key_Escape: searchText_.clear(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    // These keys are accepted, so they do not pass on to the parent.
    case Qt::Key_End: break;
    default:
        // Modifier combinations and keys without text go to the base handler and so on to the
        // parent.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (event->text().isEmpty()) {
            QWidget::keyPressEvent(event);
            return;
        }
        for (char32_t c : event->text().toUcs4())
            processSearchKey(c);
        break;
    }
    event->accept();
}

void DBLookupComboBox::focusInEvent(QFocusEvent* event)
{
    // Each focus gain starts a fresh search and repaints the highlight.
    searchText_.clear();
    update();
    QWidget::focusInEvent(event);
}

void DBLookupComboBox::focusOutEvent(QFocusEvent* event)
{
    // Losing the focus closes the list without a choice.
    closeUp(false);
    update();
    QWidget::focusOutEvent(event);
}

// ---- mouse ------------------------------------------------------------

QPoint DBLookupComboBox::toList(QPoint boxPos) const
{
    // The result is in the list's line area, origin at its top-left, through global coordinates.
    return list_->mapFromGlobal(mapToGlobal(boxPos)) - list_->linesRect().topLeft();
}

void DBLookupComboBox::trackButton(QPoint pos)
{
    // The button looks pressed only while tracking with the pointer over it; a repaint happens
    // only on a change.
    const bool pressed = tracking_ && buttonRect().contains(pos);
    if (pressed != pressed_) {
        pressed_ = pressed;
        update();
    }
}

void DBLookupComboBox::stopTracking()
{
    tracking_ = false;
    listTracking_ = false;
    list_->stopTracking();
    // (-1, -1) lies outside any button, and tracking_ is already false, so the button always comes
    // up.
    trackButton({-1, -1});
}

void DBLookupComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // If the box cannot take the focus the press does nothing.
    if (!hasFocus())
        return;
    // A press while the list is open closes it without a choice; otherwise the button is tracked
    // and the list opens.
    if (listVisible_) {
        closeUp(false);
    } else if (listActive()) {
        tracking_ = true;
        trackButton(event->position().toPoint());
        dropDown();
    }
}

void DBLookupComboBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The box that took the press keeps receiving the moves, so after the handover it forwards
    // them in list coordinates.
    if (listTracking_) {
        list_->moveAt(toList(pos));
        return;
    }
    if (!tracking_)
        return;
    trackButton(pos);
    if (listVisible_) {
        const QPoint inList = toList(pos);
        if (QRect(QPoint(0, 0), list_->linesRect().size()).contains(inList)) {
            // The drag entered the list: the list takes the button over.
            tracking_ = false;
            trackButton(pos);
            listTracking_ = true;
            list_->pressAt(inList);
        }
    }
}

void DBLookupComboBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (listTracking_) {
        listTracking_ = false;
        // Otherwise a plain click leaves the list open and only ends the button tracking.
        list_->releaseAt(toList(event->position().toPoint()));
        return;
    }
    stopTracking();
}
