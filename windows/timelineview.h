// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "timelinecontent.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QWidget>

#include <memory>

class QTouchEvent;

// The timeline itself: one horizontal axis of years, a lane per topic, a
// mark per reign, life, period and dated entry. The years shown are zoomed
// (wheel, + and −, a touchpad's pinch, two fingers on a touch screen) from
// the whole span to single years and moved (drag, a finger, arrows, Page
// Up/Down, Home/End); the current mark is stepped
// through with Ctrl+Left/Right in its lane and Up/Down across the lanes,
// found by typing its name's first letters, and opened with Enter or a click.
// Marks that fall on pixels already drawn in their row are not drawn again,
// so that a frame costs about the pixels, not the marks.
class TimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineView(QWidget* parent = nullptr);

    void setContent(std::shared_ptr<const timeline::Content> content);
    const timeline::Content* content() const { return content_.get(); }

    // The years shown, from the start of `from` to the start of `to`.
    double viewFrom() const { return from_; }
    double viewTo() const { return to_; }
    void setView(double from, double to);
    void showWhole();
    // Zooms by `factor` (> 1: closer) keeping `year` where it is.
    void zoomBy(double factor, double year);
    // The whole span with a margin, as showWhole shows it.
    std::pair<double, double> wholeSpan() const;

    // The current mark, by its place in Content::order; -1 for none.
    int current() const { return current_; }
    void setCurrent(int position, bool show = true);
    // The mark (into Content::marks) drawn at a point of the widget; -1 for none.
    int markAt(QPoint point) const;
    // Where a mark stands in the widget; empty while it is not shown.
    QRect markRect(int mark) const;
    // The text typed to find a mark by name.
    const QString& typed() const { return typed_; }

    // Draws the timeline for the years [from, to) into `area` of a painter:
    // the widget, a picture, a page. `focus`: the mark drawn as current.
    // Returns how many marks were drawn.
    int render(QPainter& painter, const QRect& area, double from, double to, int focus = -1,
               bool focusFrame = false) const;

    static constexpr double kFewestYears = 8;   // the closest zoom shows this many years

signals:
    void activated(int mark);   // Enter or a click on a mark
    void currentChanged(int position);
    void viewChanged();
    void typedChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The first mark (by position) among the years shown; 0 where none is.
    int firstShown() const;
    // Tells the accessibility clients that the current mark has the focus.
    void announceFocus();
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry;
    Geometry geometryFor(const QRect& area, double from, double to) const;
    void typeAhead(const QString& text);
    void stepInLane(int direction);
    void stepLane(int direction);
    void pan(double fraction);
    void announce();
    void touch(QTouchEvent* event);

    std::shared_ptr<const timeline::Content> content_;
    std::vector<int> positionOf_;   // by mark: its place in Content::order, -1 for life lines
    double from_ = 1290, to_ = 1930;
    int current_ = -1;
    QString typed_;
    QElapsedTimer typedAt_;
    QPoint pressAt_;
    double pressFrom_ = 0, pressTo_ = 0;
    bool dragging_ = false;
    bool pressed_ = false;
    // Fingers on a touch screen: how many, their middle and how far apart
    // they were at the last event, whether they moved since they came down.
    int touchPoints_ = 0;
    QPointF touchAt_;
    double touchSpan_ = 0;
    bool touchMoved_ = false;
};
