// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "pausetimer.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The look of the program's hints.
struct HintLook {
    QColor background = Qt::white;          // text area
    QColor border = Qt::black;              // outer frame
    QColor arrowBackground{255, 210, 83};   // arrow strip
    QColor arrow = Qt::black;               // arrow drawing
    int maxHintWidth = 200;
    QFont font;

    // Widths the hint adds around its text: frame, strip and insets.
    static constexpr int kExtraWidth = 22;
    static constexpr int kExtraHeight = 6;
    static constexpr int kStripWidth = 14;
    int maxTextWidth() const { return maxHintWidth - kExtraWidth; }
};

// Where a hint of a given size goes for a pointer on a screen: toward the
// screen's centre. The screen's quarter that holds the pointer (halves split at
// width div 2 and height div 2, a pointer on a dividing line counting as right
// or lower) decides which corner of the hint faces the pointer; that corner is
// 12 px from the pointer in both directions in the upper-left quarter and 5 px
// in the others. A corner's coordinates are those of the hint's outer edges
// (right = left + width). The hint is not shifted to fit the screen.
struct HintPlacement {
    QRect geometry;
    bool stripLeft = true;
    Qt::Corner corner = Qt::TopLeftCorner;   // the corner facing the pointer

    static HintPlacement place(QPoint pointer, const QRect& screen, QSize hintSize);
};

// The hint window: a borderless pop-up shown topmost without taking the
// focus. A one-pixel frame, a 14-px arrow strip inside it on the left or right
// with an arrow pointing to the corner that faces the pointer, and the text
// area with the text word-wrapped to HintLook::maxTextWidth().
class HintWindow : public QWidget {
    Q_OBJECT
public:
    explicit HintWindow(const HintLook& look);

    // The window's size for a text: the wrapped text's size plus 22 x 6.
    static QSize sizeFor(const QString& text, const HintLook& look);
    static QSize textSizeFor(const QString& text, const HintLook& look);

    void showHint(const QString& text, QPoint pointer);
    const QString& text() const { return m_text; }
    const HintPlacement& placement() const { return m_placement; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const HintLook& m_look;
    QString m_text;
    HintPlacement m_placement;
};

// The hint component of the main window: installs the hint look and timing
// for the whole application. A widget has a hint when its toolTip is set; the
// hint shows after the pointer rests on it for `hintPause`, after
// `shortHintPause` instead while a hint is already active, and is hidden after
// `hintHidePause`, or at once when the pointer leaves the widget or a mouse
// button is pressed.
class FlatHint : public QObject {
    Q_OBJECT
public:
    explicit FlatHint(QObject* parent = nullptr);
    ~FlatHint() override;

    HintLook look;
    int hintPause = 500;
    int shortHintPause = 25;
    int hintHidePause = 5000;

    // Takes over every hint of the application.
    void install();
    // The hint window while a hint is shown, null otherwise.
    HintWindow* shownHint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerEntered(QWidget* widget);
    void showNow();
    void hideHint();

    HintWindow* m_window = nullptr;
    QPointer<QWidget> m_target;
    PauseTimer m_showTimer;
    PauseTimer m_hideTimer;
    bool m_active = false;   // a hint was shown and the pointer has not rested elsewhere since
    bool m_installed = false;
};
