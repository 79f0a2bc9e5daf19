// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hint.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QScreen>

// The quarter tests also pick stripLeft and corner, so the geometry, the strip side and the arrow
// corner always agree; paintEvent reads all three. Example: screen 0,0 1920x1080, pointer (1500,
// 900), hint 200x40: right and lower, gap 5, so x = 1500 - 5 - 200 = 1295, y = 900 - 5 - 40 = 855,
// corner BottomRightCorner.
HintPlacement HintPlacement::place(QPoint pointer, const QRect& screen, QSize hintSize)
{
    const bool left = pointer.x() < screen.left() + screen.width() / 2;
    const bool upper = pointer.y() < screen.top() + screen.height() / 2;
    const int gap = left && upper ? 12 : 5;
    HintPlacement p;
    p.stripLeft = left;
    const int x = left ? pointer.x() + gap : pointer.x() - gap - hintSize.width();
    const int y = upper ? pointer.y() + gap : pointer.y() - gap - hintSize.height();
    p.geometry = QRect(QPoint(x, y), hintSize);
    p.corner = upper ? (left ? Qt::TopLeftCorner : Qt::TopRightCorner)
                     : (left ? Qt::BottomLeftCorner : Qt::BottomRightCorner);
    return p;
}

// The window never takes the focus or the mouse, so the widget under the pointer keeps both.
// m_look is a reference: the HintLook passed in must outlive the window (FlatHint passes its own
// member and deletes the window in its destructor).
HintWindow::HintWindow(const HintLook& look)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus), m_look(look)
{
    setObjectName(QStringLiteral("HintWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QSize HintWindow::textSizeFor(const QString& text, const HintLook& look)
{
    const QFontMetrics metrics(look.font);
    // A zero-height box with TextWordWrap lets the result grow downwards by as many lines as the
    // text wraps into, while its width may be less than maxTextWidth() for short text (178 px with
    // the default maxHintWidth of 200).
    const QRect r = metrics.boundingRect(QRect(0, 0, look.maxTextWidth(), 0),
                                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return r.size();
}

QSize HintWindow::sizeFor(const QString& text, const HintLook& look)
{
    return textSizeFor(text, look) + QSize(HintLook::kExtraWidth, HintLook::kExtraHeight);
}

void HintWindow::showHint(const QString& text, QPoint pointer)
{
    m_text = text;
    setFont(m_look.font);
    // The pointer may lie on no screen; the primary screen then stands in so that a placement is
    // still made.
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The placement is kept because paintEvent needs the strip side and the corner, not only the
    // geometry.
    m_placement = HintPlacement::place(pointer, screen->geometry(), sizeFor(text, m_look));
    setGeometry(m_placement.geometry);
    // update() comes before show() so that an already visible hint repaints with the new text and
    // place.
    update();
    show();
    raise();
}

void HintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, m_look.background);
    p.setPen(m_look.border);
    // A stroked QRect is the rectangle's size plus the pen width, so the -1 adjustment keeps the
    // one-pixel frame inside the window.
    p.drawRect(all.adjusted(0, 0, -1, -1));

    const int strip = HintLook::kStripWidth;
    // The strip sits inside the frame. Example: width 200, strip 14: right strip spans x 185 to
    // 198, with the frame at 199.
    const QRect stripRect = m_placement.stripLeft
        ? QRect(1, 1, strip, all.height() - 2)
        : QRect(all.width() - 1 - strip, 1, strip, all.height() - 2);
    p.fillRect(stripRect, m_look.arrowBackground);

    // The arrow: a short diagonal with a right-angled head in the corner that
    // faces the pointer.
    const bool top = m_placement.corner == Qt::TopLeftCorner || m_placement.corner == Qt::TopRightCorner;
    const bool leftward = m_placement.stripLeft;
    // The tip is 3 px in from the strip's corner; dx and dy point back into the strip, so the two
    // 4-px head legs run along its edges and the diagonal runs inward.
    const int tipX = leftward ? stripRect.left() + 3 : stripRect.right() - 3;
    const int tipY = top ? stripRect.top() + 3 : stripRect.bottom() - 3;
    const int dx = leftward ? 1 : -1;
    const int dy = top ? 1 : -1;
    // The diagonal is clamped to 2..7 px. Example: strip height 20 gives 13, so 7; strip height 8
    // gives 1, so 2.
    const int length = std::max(2, std::min(7, stripRect.height() - 7));
    p.setPen(m_look.arrow);
    p.drawLine(tipX, tipY, tipX + dx * length, tipY + dy * length);
    p.drawLine(tipX, tipY, tipX + dx * 4, tipY);
    p.drawLine(tipX, tipY, tipX, tipY + dy * 4);

    // On the strip side the text starts after frame, strip and a 3-px inset (1 + 14 + 3 = 18);
    // that, plus 3 px and the right frame, makes the 22 px of kExtraWidth.
    const int textLeft = (m_placement.stripLeft ? 1 + strip : 1) + 3;
    // The text size is computed again from the same look, so the wrapping matches the size the
    // window was given in showHint.
    const QSize textSize = textSizeFor(m_text, m_look);
    p.setFont(m_look.font);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(QPoint(textLeft, 2), textSize), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               m_text);
}

FlatHint::FlatHint(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FlatHint1"));
    connect(&m_showTimer, &PauseTimer::timeout, this, &FlatHint::showNow);
    // A hint that times out also clears m_active, so the next hint waits the full hintPause again.
    connect(&m_hideTimer, &PauseTimer::timeout, this, [this] {
        hideHint();
        m_active = false;
    });
}

FlatHint::~FlatHint()
{
    // qApp may already be gone when this object is destroyed; the filter is removed only if
    // install() added it.
    if (m_installed && qApp)
        qApp->removeEventFilter(this);
    // The window has no parent, so nothing else deletes it.
    delete m_window;
}

void FlatHint::install()
{
    // Repeated calls install the filter only once.
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

HintWindow* FlatHint::shownHint() const
{
    return m_window && m_window->isVisible() ? m_window : nullptr;
}

bool FlatHint::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Every other event passes on unchanged: the filter only watches and returns the base result.
    case QEvent::ToolTip:
        // Every hint is ours; the toolkit's own tool tip never shows.
        return true;
    case QEvent::Enter:
        if (watched->isWidgetType())
            pointerEntered(static_cast<QWidget*>(watched));
        break;
    case QEvent::Leave:
        if (watched == m_target) {
            m_showTimer.stop();
            hideHint();
            m_target = nullptr;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // Clicks, wheel and keys hide the hint but keep the target, so it is not shown again until
        // the pointer enters a widget anew.
        if (m_target && watched == m_target) {
            m_showTimer.stop();
            hideHint();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FlatHint::pointerEntered(QWidget* widget)
{
    // The hint window itself never becomes a target.
    if (widget == m_window)
        return;
    if (widget->toolTip().isEmpty()) {
        // Resting on a widget without a hint ends the short pause.
        if (!m_target)
            m_active = false;
        return;
    }
    if (widget != m_target) {
        // Another widget's hint goes at once, also where the toolkit reports
        // no leaving of that widget (the pointer jumped from one to the other):
        // it is never seen at its old place once the pointer is elsewhere.
        hideHint();
    }
    m_target = widget;
    m_hideTimer.stop();
    // While a hint is active the next shows after 25 ms instead of 500 by default. Re-entering the
    // same widget also restarts the pause, and the hide timer is stopped so a shown hint is not
    // hidden meanwhile.
    m_showTimer.start(m_active ? shortHintPause : hintPause);
}

void FlatHint::showNow()
{
    // The target may have been deleted (QPointer gives null), hidden, or left without a Leave
    // being reported before the pause ended.
    if (!m_target || !m_target->isVisible() || !m_target->underMouse())
        return;
    // The window is made only at the first hint actually shown.
    if (!m_window)
        m_window = new HintWindow(look);
    // The text is read now, so a tool tip changed during the pause is used, and placed by the
    // pointer's current position, not where it entered.
    m_window->showHint(m_target->toolTip(), QCursor::pos());
    m_active = true;
    m_hideTimer.start(hintHidePause);
}

void FlatHint::hideHint()
{
    // m_active is left as it is: the short pause still applies after a hint is hidden by a click
    // or by leaving.
    m_hideTimer.stop();
    if (m_window)
        m_window->hide();
}
