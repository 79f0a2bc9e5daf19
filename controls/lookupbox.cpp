#include "lookupbox.h"

#include "error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

// ---- the program-wide search clock ----------------------------------------

namespace lookupsearch {
namespace {
Clock& clock()
{
    static Clock c;
    return c;
}
qint64 now()
{
    if (clock())
        return clock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}
constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 2;
qint64 lastKeystroke = kLongAgo;
}

void setClock(Clock c) { clock() = std::move(c); }
void resetLastKeystroke() { lastKeystroke = kLongAgo; }
}

// ---- LookupControl ----------------------------------------------------------

LookupControl::LookupControl(FieldLink::Handler handler) : link_(std::move(handler)) {}

bool LookupControl::sameKey(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toString() == b.toString();
}

QVariant LookupControl::currentKey() const
{
    const Field* f = link_.field();
    return f ? f->value() : QVariant();
}

bool LookupControl::locateKey()
{
    if (!keyValue_.isValid() || !listActive())
        return false;
    try {
        return listCursor()->locate(keyField(), keyValue_);
    } catch (const Error&) {
        return false;
    }
}

void LookupControl::setKeyValue(const QVariant& value)
{
    if (sameKey(keyValue_, value))
        return;
    keyValue_ = value;
    keyValueChanged();
}

void LookupControl::processSearchKey(QChar key)
{
    if (!listActive())
        return;
    if (key == u'\b' || key.unicode() == 27) {
        searchText_.clear();
        return;
    }
    if (key.unicode() < 32)
        return;
    const qint64 now = lookupsearch::now();
    if (now - lookupsearch::lastKeystroke > lookupsearch::kSearchResetMs)
        searchText_.clear();
    lookupsearch::lastKeystroke = now;
    if (searchText_.size() >= lookupsearch::kMaxSearchLength)
        return;
    const QString candidate = searchText_ + key;
    try {
        if (listCursor()->locatePrefix(keyField(), candidate)) {
            setKeyValue(currentKey());
            searchText_ = candidate;
        }
    } catch (const Error&) {
        searchText_ = candidate;
    }
}

// ---- DBLookupList: the run of rows ------------------------------------------

void DBLookupList::Run::clamp(int count, int rows)
{
    top = std::max(0, std::min(top, count - rows));
}

void DBLookupList::Run::follow(int current, int count, int rows)
{
    if (current < top)
        top = current;
    else if (current >= top + rows)
        top = current - rows + 1;
    clamp(count, rows);
}

void DBLookupList::Run::retake(int current, int count, int rows)
{
    if (current < top || current >= top + rows)
        top = current - rows / 2;
    clamp(count, rows);
}

// ---- DBLookupList -----------------------------------------------------------

DBLookupList::DBLookupList(DBLookupComboBox* box)
    : QWidget(box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      LookupControl([this](DataEvent e, int info) { dataEvent(e, info); }),
      box_(box),
      bar_(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("DataList"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    bar_->setFocusPolicy(Qt::NoFocus);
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
    rows_ = std::max(1, rows);
    resize(width(), rows_ * textHeight() + 2);
}

QRect DBLookupList::linesRect() const
{
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {1, 1, std::max(0, width() - 2 - barWidth), rows_ * textHeight()};
}

void DBLookupList::resizeEvent(QResizeEvent* event)
{
    const QRect lines = linesRect();
    bar_->setGeometry(lines.right() + 1, 1, width() - 2 - lines.width(), height() - 2);
    QWidget::resizeEvent(event);
}

int DBLookupList::shownRows() const
{
    if (!listActive())
        return 0;
    return std::max(0, std::min(rows_, listCursor()->recordCount() - run_.top));
}

int DBLookupList::recordIndex() const
{
    return listActive() ? listCursor()->currentIndex() - run_.top : -1;
}

QString DBLookupList::lineText(int line) const
{
    if (!listActive() || line < 0 || line >= shownRows())
        return {};
    const Field* f = link_.field();
    return f ? listCursor()->valueAt(run_.top + line, f->index()).toString() : QString();
}

int DBLookupList::scrollState() const
{
    if (!listActive() || listCursor()->recordCount() == 0)
        return 0;
    const int current = listCursor()->currentIndex();
    if (current <= 0)
        return 0;
    return current >= listCursor()->recordCount() - 1 ? 4 : 2;
}

void DBLookupList::updateScrollBar()
{
    const bool rows = listActive() && listCursor()->recordCount() > 0;
    bar_->setVisible(rows);
    if (rows && !bar_->isSliderDown())
        bar_->setValue(scrollState());
}

void DBLookupList::dataEvent(DataEvent event, int)
{
    if (listActive() && listCursor()->currentIndex() >= 0) {
        const int current = listCursor()->currentIndex();
        const int count = listCursor()->recordCount();
        if (event == DataEvent::DataSetScrolled)
            run_.follow(current, count, rows_);
        else if (event == DataEvent::DataSetChanged || event == DataEvent::ActiveChanged)
            run_.retake(current, count, rows_);
    }
    updateScrollBar();
    update();
}

void DBLookupList::keyValueChanged()
{
    if (listActive() && !lockPosition_ && !locateKey())
        listCursor()->first();
    update();
}

void DBLookupList::open(const QVariant& chosen)
{
    link_.setDataSource(box_->link_.dataSource());
    link_.setFieldName(box_->keyField());
    if (!locateKey())
        listCursor()->first();
    setKeyValue(chosen);
    run_.top = -rows_;   // take the run anew around the current row
    run_.retake(listCursor()->currentIndex(), listCursor()->recordCount(), rows_);
    updateScrollBar();
}

void DBLookupList::close()
{
    stopTracking();
    hide();
    searchText_.clear();
}

int DBLookupList::keyIndex() const
{
    if (!keyValue_.isValid())
        return -1;
    const int shown = shownRows();
    for (int line = 0; line < shown; ++line)
        if (sameKey(keyValue_, lineText(line)))
            return line;
    return -1;
}

void DBLookupList::selectCurrent()
{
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
    case Qt::Key_Home: listCursor()->first(); selectCurrent(); return;
    case Qt::Key_End: listCursor()->last(); selectCurrent(); return;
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

void DBLookupList::keyPress(QChar key) { processSearchKey(key); update(); }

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
    mouseY_ = pos.y();
    timerScroll();
}

void DBLookupList::releaseAt(QPoint pos)
{
    if (tracking_) {
        stopTracking();
        selectItemAt(pos.y());
    }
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
    if (listCursor()->moveBy(delta) != 0)
        selectCurrent();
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
    bar_->setSliderPosition(scrollState());
}

void DBLookupList::thumbReleased()
{
    if (!listActive())
        return;
    const int index = recordIndex();
    const int count = shownRows();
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

void DBLookupList::mouseDoubleClickEvent(QMouseEvent*) {}

// ---- DBLookupComboBox ------------------------------------------------------

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QWidget(parent), LookupControl([this](DataEvent e, int info) { dataEvent(e, info); })
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    list_ = new DBLookupList(this);
}

DBLookupComboBox::~DBLookupComboBox()
{
    qApp->removeEventFilter(this);
}

void DBLookupComboBox::setKeyField(const QString& name)
{
    link_.setFieldName(name);
    keyValueChanged();
}

QColor DBLookupComboBox::color() const { return palette().color(QPalette::Base); }

void DBLookupComboBox::setColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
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
        if (!listActive())
            closeUp(false);
        update();
    }
}

void DBLookupComboBox::keyValueChanged()
{
    const Field* f = link_.field();
    text_ = f && locateKey() ? f->asString() : QString();
    update();
}

QRect DBLookupComboBox::buttonRect() const
{
    const QRect client = rect().adjusted(2, 2, -2, -2);
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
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
    list_->setRowCount(count > 0 && count < dropDownRows_ ? count : dropDownRows_);
    list_->open(keyValue_);

    const QPoint at = mapToGlobal(QPoint(0, 0));
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    int y = at.y() + height();
    if (y + list_->height() > area.top() + area.height())
        y = at.y() - list_->height();
    list_->move(at.x(), y);
    list_->show();
    list_->raise();
    listVisible_ = true;
    qApp->installEventFilter(this);
    update();
}

void DBLookupComboBox::closeUp(bool accept)
{
    if (!listVisible_)
        return;
    qApp->removeEventFilter(this);
    stopTracking();
    const QVariant chosen = list_->keyValue();
    list_->close();
    listVisible_ = false;
    searchText_.clear();
    update();
    if (accept && listActive())
        setKeyValue(chosen);
}

void DBLookupComboBox::listMouseUp(bool inside)
{
    stopTracking();
    closeUp(inside);
}

// A press anywhere else in the window closes the list without acceptance and
// then acts as usual.
bool DBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (listVisible_
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
        && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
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
        case Qt::Key_Backspace: list_->keyPress(u'\b'); break;
        default:
            if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                break;
            for (QChar c : event->text())
                list_->keyPress(c);
            break;
        }
        event->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Escape: searchText_.clear(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: break;
    default:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (event->text().isEmpty()) {
            QWidget::keyPressEvent(event);
            return;
        }
        for (QChar c : event->text())
            processSearchKey(c);
        break;
    }
    event->accept();
}

void DBLookupComboBox::focusInEvent(QFocusEvent* event)
{
    searchText_.clear();
    update();
    QWidget::focusInEvent(event);
}

void DBLookupComboBox::focusOutEvent(QFocusEvent* event)
{
    closeUp(false);
    update();
    QWidget::focusOutEvent(event);
}

// ---- mouse ------------------------------------------------------------

QPoint DBLookupComboBox::toList(QPoint boxPos) const
{
    return list_->mapFromGlobal(mapToGlobal(boxPos)) - list_->linesRect().topLeft();
}

void DBLookupComboBox::trackButton(QPoint pos)
{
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
    trackButton({-1, -1});
}

void DBLookupComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!hasFocus())
        return;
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
        list_->releaseAt(toList(event->position().toPoint()));
        return;
    }
    stopTracking();
}
