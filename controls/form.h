// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMargins>
#include <QWidget>

class QEventLoop;

// Moves a top-level window so that its outer frame (title bar and borders
// included) is centred on its screen in the window's normal state, each
// coordinate 0 where it would be negative; by the window's size now. Before
// the window is shown, the window manager is asked which frame it will give
// it (so that the window appears in its place, and a window shown maximized
// is restored to it). Where the frame cannot be told beforehand, the last
// frame the program saw (or else `assumed`) stands in, and the window is
// placed again by its own frame once it is shown framed in its normal state.
void centreFrameOnScreen(QWidget* window, const QMargins& assumed = {});

// Asks the window system now for the frame it will give the hidden window,
// so that centreFrameOnScreen, called for it later, need not wait for the
// answer.
void askFrameAhead(QWidget* window);

// The frame the layouts were designed with: 4 px at each side, a title bar
// of 19 px above.
inline constexpr QMargins kDesignedFrame{4, 23, 4, 4};

// A top-level window of the program. Objects are made in two steps: the
// constructor only makes the object, build() lays it out and binds it, so that
// the program-wide reference can point at the window before it is built.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    virtual void build() {}

    // Shows the window modally: every other window of the program takes no
    // input until this one is closed (or the program is asked to quit); then
    // the window is hidden and the others take input again.
    void showModal();
    bool isShownModally() const { return loop_ != nullptr; }

    // Places the window at its first showing; the default leaves the window
    // where it is. Later showings keep the place and size the window was left at.
    virtual void placeForFirstShowing() {}
    // Centres the window's outer frame on the screen, 0 where that is negative
    // (centreFrameOnScreen); a hidden window when it is next shown, by the
    // size it has then.
    void centreOnScreen();

    // Showing a window first completes it (completeForShowing).
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // What only a shown window needs, put off from build() because most of
    // the windows made at start are never opened in a run: done once, before
    // the window is first shown or when complete() is called.
    virtual void completeForShowing() {}
    void complete();

private:
    QEventLoop* loop_ = nullptr;
    bool shownBefore_ = false;
    bool complete_ = false;
    bool centreWhenShown_ = false;
};
