// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "timelineview.h"

#include "accessible.h"
#include "accessiblelists.h"
#include "layoutfont.h"

#include <QAccessible>
#include <QLineF>
#include <QTouchEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using timeline::Content;
using timeline::Mark;
using timeline::Shape;

namespace {

// Width of the lane captions at the left; the plot starts this far in.
constexpr int kCaptionWidth = 112;
// Space above, between and below the lanes.
constexpr int kLaneGap = 6;
// Pause after which type-ahead starts again from an empty text.
constexpr int kTypedPauseMs = 1200;
const QColor kPanel(232, 232, 232);
const QColor kGrid(214, 214, 214);
// One colour per lane, in lane order; there must be as many as timeline::LaneCount.
const QColor kLaneColours[timeline::LaneCount] = {
    QColor(128, 0, 0),
    QColor(70, 110, 160),
    QColor(190, 30, 30),
    QColor(0, 110, 60),
    QColor(0, 0, 128),
    QColor(130, 85, 0),
    QColor(95, 50, 140),
};

// Lower-cases by Turkish rules, which treat dotted and dotless i as Turkish does; type-ahead
// compares both sides through this.
QString folded(const QString& text)
{
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    return turkish.toLower(text);
}

// The interval between the axis's marks and how they are named: centuries,
// then decades, then years, as far as `pixelsPerYear` leaves room.
struct AxisStep {
    int years;
    enum Naming { Century,
                  Decade,
                  Year } naming;
};
// The smallest step whose span is as wide as a label. At 3 pixels per year and a 100-pixel label,
// 20 years gives 60 pixels and 50 gives 150, so the step is 50, named as decades. At 0.5 pixels
// per year the step is 200, named as centuries.
AxisStep axisStep(double pixelsPerYear, int labelWidth)
{
    static const int steps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    for (int s : steps)
        if (s * pixelsPerYear >= labelWidth)
            return {s, s >= 100 ? AxisStep::Century : s >= 10 ? AxisStep::Decade
                                                              : AxisStep::Year};
    // When even 1000 years are too narrow for a label, 1000 is used anyway.
    return {1000, AxisStep::Century};
}

}   // namespace

// Where things stand in an area: the axis above, the lanes below it.
struct TimelineView::Geometry {
    QRect area;
    QRect plot;   // right of the captions, below the axis
    // Years at the plot's left and right edges; geometryFor makes to greater than from.
    double from = 0, to = 1;
    int axisHeight = 0;
    int rowHeight = 0;
    // Top of each lane's first row, plus one entry past the last lane, so a lane ends at the next
    // entry less kLaneGap.
    int laneTop[timeline::LaneCount + 1] = {};
    // Linear over the plot's width: in a plot of 1400–1600, 800 pixels wide and starting at 112,
    // the year 1450 is at x 312.
    double x(double year) const { return plot.left() + (year - from) / (to - from) * plot.width(); }
    double year(double px) const { return from + (px - plot.left()) / plot.width() * (to - from); }
    int rowTop(int lane, int row) const { return laneTop[lane] + row * rowHeight; }
};

TimelineView::TimelineView(QWidget* parent) : QWidget(parent)
{
    // Strong focus for the keyboard, mouse tracking for tooltips with no button held, and an
    // opaque paint because render fills the whole area it is given.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(msSansSerif(11));
    // Touch is taken whole: two fingers zoom, one moves or taps (touch()).
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAccessibleName(QStringLiteral("Zaman Çizelgesi"));
    setAccessibleDescription(QStringLiteral(
        "Oklar: kaydır; Ctrl+oklar: şeritteki önceki, sonraki; Yukarı, Aşağı: başka şerit; "
        "+ ve −: yakınlaştır, uzaklaştır; Home, End: baş, son; Enter: aç; harfler: ada göre bul"));
    setMinimumSize(320, 200);
}

void TimelineView::setContent(std::shared_ptr<const Content> content)
{
    // The current mark is kept by its entry's name and start, where it still is.
    QString name;
    int start = 0;
    int lane = -1;
    if (content_ && current_ >= 0) {
        const Mark& m = content_->marks[size_t(content_->order[size_t(current_)])];
        name = content_->entries[size_t(m.entry)].name;
        start = m.from;
        lane = m.lane;
    }
    const bool first = !content_;
    content_ = std::move(content);
    // positionOf_ maps each mark to its position in order, and holds -1 for marks that order
    // leaves out.
    positionOf_.assign(content_ ? content_->marks.size() : 0, -1);
    int found = -1;
    if (content_) {
        for (int p = 0; p < int(content_->order.size()); ++p) {
            const int mark = content_->order[size_t(p)];
            positionOf_[size_t(mark)] = p;
            const Mark& m = content_->marks[size_t(mark)];
            // Only the first mark with the same lane, start and name is taken back; when none
            // matches, current_ becomes -1.
            if (found < 0 && m.lane == lane && m.from == start && content_->entries[size_t(m.entry)].name == name)
                found = p;
        }
    }
    current_ = found;
    // The first content shows the whole span; later contents keep the years shown.
    if (first)
        showWhole();
    // Content that comes while the timeline has the focus and no mark: the
    // first mark among the years shown, as the focus itself would give.
    const bool focusMark = current_ < 0 && hasFocus() && content_ && !content_->order.empty();
    if (focusMark)
        current_ = firstShown();
    update();
    // Sent even when the position stays the same, since the content under it has changed.
    emit currentChanged(current_);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        accessible::announce(event);
    }
    if (focusMark)
        announceFocus();
}

// With no marks, a fixed span. Otherwise from the content's first year to its last year plus one,
// widened on both sides by 2% of that, but by at least 2 years: first 1300 and last 1899 give 1288
// to 1912.
std::pair<double, double> TimelineView::wholeSpan() const
{
    if (!content_ || content_->marks.empty())
        return {1290, 1930};
    const double first = content_->first;
    const double last = content_->last + 1;
    const double margin = std::max(2.0, (last - first) * 0.02);
    return {first - margin, last + margin};
}

void TimelineView::showWhole()
{
    const auto [from, to] = wholeSpan();
    setView(from, to);
}

// The width is held between kFewestYears and the whole span's width (or kFewestYears, if larger),
// centred on the middle of the years asked for, then shifted so that at most half of it lies
// outside the whole span. With a whole span of 1288–1912 and kFewestYears below 100, asking for
// 1000–1100 gives 1238–1338.
void TimelineView::setView(double from, double to)
{
    const auto [wholeFrom, wholeTo] = wholeSpan();
    const double most = std::max(wholeTo - wholeFrom, kFewestYears);
    double width = std::clamp(to - from, kFewestYears, most);
    double start = from + ((to - from) - width) / 2;
    start = std::clamp(start, wholeFrom - width * 0.5, wholeTo - width * 0.5);
    // Nothing is sent when nothing changes, so viewChanged reports only real moves.
    if (start == from_ && start + width == to_)
        return;
    from_ = start;
    to_ = start + width;
    update();
    emit viewChanged();
}

// A factor above 1 zooms in, and the given year keeps its place on the screen. From 1400–1600 at
// factor 2 around 1450, a quarter of the way in, the view becomes 1425–1525 with 1450 still a
// quarter of the way in; setView then keeps the result in range.
void TimelineView::zoomBy(double factor, double year)
{
    if (factor <= 0)
        return;
    const double width = (to_ - from_) / factor;
    const double share = (year - from_) / (to_ - from_);
    setView(year - share * width, year - share * width + width);
}

// fraction is a share of the view's width: 0.1 moves a 200-year view 20 years later, and a
// negative value moves it earlier.
void TimelineView::pan(double fraction)
{
    const double by = (to_ - from_) * fraction;
    setView(from_ + by, to_ + by);
}

// Places the axis band on top, a font height plus 12 tall, the captions on the left, and each lane
// below with as many rows as the content gives it (one before any content). Rows share the
// remaining height but stay between 5 pixels and a font height plus 8, so lanes can run past a
// short area or leave space under a tall one.
TimelineView::Geometry TimelineView::geometryFor(const QRect& area, double from, double to) const
{
    Geometry g;
    g.area = area;
    g.from = from;
    // A range with no width gets one year, so x() and year() never divide by zero.
    g.to = to <= from ? from + 1 : to;
    const QFontMetrics fm(font());
    g.axisHeight = fm.height() + 12;
    g.plot = QRect(area.left() + kCaptionWidth, area.top() + g.axisHeight, std::max(1, area.width() - kCaptionWidth),
                   std::max(1, area.height() - g.axisHeight));
    int rows = 0;
    for (int lane = 0; lane < timeline::LaneCount; ++lane)
        rows += content_ ? content_->rows[lane] : 1;
    const int room = g.plot.height() - kLaneGap * (timeline::LaneCount + 1);
    g.rowHeight = std::clamp(room / std::max(1, rows), 5, fm.height() + 8);
    int y = g.plot.top() + kLaneGap;
    for (int lane = 0; lane < timeline::LaneCount; ++lane) {
        g.laneTop[lane] = y;
        y += (content_ ? content_->rows[lane] : 1) * g.rowHeight + kLaneGap;
    }
    g.laneTop[timeline::LaneCount] = y;
    return g;
}

// Draws into any painter, so the widget, export and printing all use it. focus is the mark to
// frame (-1 for none), and focusFrame adds the dotted keyboard frame. Returns how many marks were
// drawn; marks skipped for falling on pixels already drawn are not counted.
int TimelineView::render(QPainter& p, const QRect& area, double from, double to, int focus, bool focusFrame) const
{
    const Geometry g = geometryFor(area, from, to);
    const QFontMetrics fm(font());
    p.save();
    p.setFont(font());
    p.fillRect(area, Qt::white);
    p.setClipRect(area);

    // The axis: its band, its marks and their names, a light line down the lanes.
    const QRect axis(area.left(), area.top(), area.width(), g.axisHeight);
    p.fillRect(axis, kPanel);
    const double perYear = g.plot.width() / (g.to - g.from);
    // The step is chosen wide enough for a century name plus 16 pixels, the widest kind of label.
    const AxisStep step = axisStep(perYear, fm.horizontalAdvance(QStringLiteral("16. yüzyıl")) + 16);
    // Ticks start on a multiple of the step at or before from: with a 50-year step and from at
    // 1288.5, the first tick is 1250, which lies left of the plot and is skipped.
    const int firstTick = int(std::floor(g.from / step.years)) * step.years;
    for (int tick = firstTick; tick <= g.to; tick += step.years) {
        const int x = int(std::lround(g.x(tick)));
        if (x < g.plot.left())
            continue;
        p.setPen(kGrid);
        p.drawLine(x, g.plot.top(), x, area.bottom());
        p.setPen(Qt::black);
        p.drawLine(x, axis.bottom() - 5, x, axis.bottom());
        QString label;
        int labelX = x + 3;
        switch (step.naming) {
        case AxisStep::Century: {
            // The century's name in the middle of its hundred years.
            const int century = tick / 100 + 1;
            // Only a 100-year step is named by centuries; steps of 200, 500 or 1000 show the year.
            label = step.years == 100 ? QStringLiteral("%1. yüzyıl").arg(century) : QString::number(tick);
            if (step.years == 100)
                labelX = int(g.x(tick + 50)) - fm.horizontalAdvance(label) / 2;
            break;
        }
        case AxisStep::Decade:
            // With a 10-year step, ticks off the hundreds read as 1510'ler; round hundreds and
            // wider steps show the plain year.
            label = tick % 100 == 0 || step.years > 10 ? QString::number(tick) : QStringLiteral("%1'ler").arg(tick);
            break;
        case AxisStep::Year:
            label = QString::number(tick);
            break;
        }
        p.drawText(labelX, axis.top() + 4 + fm.ascent(), label);
    }
    p.setPen(Qt::gray);
    p.drawLine(axis.bottomLeft(), axis.bottomRight());

    int drawn = 0;
    for (int lane = 0; lane < timeline::LaneCount; ++lane) {
        const int top = g.laneTop[lane];
        const int bottom = g.laneTop[lane + 1] - kLaneGap;
        // The lane's caption and its edge.
        const QRect caption(area.left(), top, kCaptionWidth - 6, bottom - top);
        // The caption panel reaches half a gap above and below the lane, so the panels of
        // neighbouring lanes meet.
        p.fillRect(QRect(area.left(), top - kLaneGap / 2, kCaptionWidth - 4, bottom - top + kLaneGap), kPanel);
        p.setPen(kLaneColours[lane]);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(caption.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   timeline::laneCaption(lane));
        p.setFont(font());
        p.setPen(kGrid);
        p.drawLine(g.plot.left(), bottom + kLaneGap / 2, area.right(), bottom + kLaneGap / 2);
        if (!content_)
            continue;
        // Marks are clipped to the plot so they cannot paint over the captions.
        p.setClipRect(QRect(g.plot.left(), area.top(), g.plot.width(), area.height()));
        const QColor colour = kLaneColours[lane];
        // Names are drawn only when a row is about as tall as the text.
        const bool labels = g.rowHeight >= fm.height() - 1;
        for (int row = 0; row < int(content_->rowIndex[lane].size()); ++row) {
            const Content::RowIndex& index = content_->rowIndex[lane][size_t(row)];
            const int y = g.rowTop(lane, row);
            // From the first mark that can reach into the years shown.
            const double reachFrom = g.from - index.longest - 1;
            // The search expects each row's marks sorted by start, with longest being the row's
            // longest mark in years: a mark that starts before from minus longest minus one cannot
            // reach into view.
            auto it = std::lower_bound(index.marks.begin(), index.marks.end(), reachFrom,
                                       [this](int m, double year) { return content_->marks[size_t(m)].from < year; });
            int lastPixel = INT_MIN;   // the right end of what this row has drawn
            int lastLife = INT_MIN;    // the same for the life lines under the reigns
            // Right end of the last name drawn plus 8 pixels; a name that would start before it is
            // left out.
            int labelEnd = INT_MIN;
            for (; it != index.marks.end(); ++it) {
                const Mark& m = content_->marks[size_t(*it)];
                // Past the right edge nothing more in the row can show, since later marks start
                // later.
                if (m.from > g.to)
                    break;
                // Ended before the view: skipped, though later marks may still show.
                if (m.to + 1 < g.from)
                    continue;
                const double x0 = g.x(m.from);
                // Marks cover whole years, so the end is to + 1: a mark from 1500 to 1500 is one
                // year wide.
                const double x1 = g.x(m.to + 1);
                int px0 = int(std::floor(x0));
                int px1 = std::max(px0 + 1, int(std::ceil(x1)));
                if (m.shape == Shape::Span && px1 - px0 < 5) {   // a point: a small diamond
                    // A span narrower than 5 pixels becomes 7 pixels wide around its centre, so it
                    // is drawn as a diamond below.
                    const int centre = (px0 + px1) / 2;
                    px0 = centre - 3;
                    px1 = centre + 4;
                }
                // Life lines keep their own right end, since they are drawn thin under the reigns
                // and do not hide them.
                int& drawnTo = m.shape == Shape::Life ? lastLife : lastPixel;
                if (px1 <= drawnTo && m.shape != Shape::Band && *it != focus) {
                    // On pixels this row has drawn: skip to the marks that start past them.
                    const double yearPast = g.year(drawnTo);
                    // Jumps to the first mark starting at or after the year at drawnTo; the loop's
                    // ++it follows, so it is set one before that. Bands and the focused mark are
                    // never skipped, so the focus frame always shows.
                    auto next = std::lower_bound(it, index.marks.end(), yearPast, [this](int k, double year) {
                        return content_->marks[size_t(k)].from < year;
                    });
                    if (next != it)
                        it = next - 1;
                    continue;
                }
                ++drawn;
                QColor fill = colour;
                // Approximate marks are drawn about half transparent.
                if (m.approximate)
                    fill.setAlpha(120);
                const int h = g.rowHeight;
                switch (m.shape) {
                case Shape::Life: {
                    const int mid = y + h / 2;
                    p.fillRect(QRect(px0, mid, px1 - px0, std::max(1, h / 8)), QColor(colour.red(), colour.green(), colour.blue(), 110));
                    break;
                }
                case Shape::Reign:
                    p.fillRect(QRect(px0, y + 2, px1 - px0, std::max(2, h - 4)), fill);
                    break;
                case Shape::Band: {
                    const int bandBottom = g.rowTop(lane, m.bottomRow) + h;
                    // Bands are lightened less in deeper rows: 190% in row 0, falling by 20 per
                    // row to 130% from row 3 on.
                    QColor band = colour.lighter(190 - std::min(60, 20 * m.row));
                    band.setAlpha(m.approximate ? 150 : 255);
                    // A band runs from its own row down to the bottom of bottomRow, covering the
                    // rows between.
                    const QRect r(px0, y + 1, px1 - px0, bandBottom - y - 2);
                    p.fillRect(r, band);
                    QPen pen(colour);
                    if (m.approximate)
                        pen.setStyle(Qt::DashLine);
                    p.setPen(pen);
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                    break;
                }
                case Shape::Span:
                    // At 7 pixels or less, a diamond whose radius follows the row height, from 2
                    // to 4.
                    if (px1 - px0 <= 7) {
                        const int cx = (px0 + px1) / 2;
                        const int cy = y + h / 2;
                        const int r = std::max(2, std::min(4, h / 2 - 1));
                        const QPoint diamond[4] = {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}};
                        p.setPen(Qt::NoPen);
                        p.setBrush(fill);
                        p.drawPolygon(diamond, 4);
                        p.setBrush(Qt::NoBrush);
                    } else {
                        p.fillRect(QRect(px0, y + 3, px1 - px0, std::max(2, h - 6)), fill);
                    }
                    break;
                }
                // The focused mark gets a 2-pixel highlight frame, 2 pixels wider than the mark on
                // each side and as tall as a band where the mark is one.
                if (*it == focus) {
                    QPen pen(palette().color(QPalette::Highlight), 2);
                    p.setPen(pen);
                    const int bottomY = m.shape == Shape::Band ? g.rowTop(lane, m.bottomRow) + h : y + h;
                    const QRect r = QRect(px0 - 2, y, px1 - px0 + 4, bottomY - y);
                    p.drawRect(r);
                    if (focusFrame) {
                        pen.setStyle(Qt::DotLine);
                        pen.setWidth(1);
                        p.setPen(pen);
                        p.drawRect(r.adjusted(-2, -1, 2, 1));
                    }
                }
                // A band claims only its first pixel, so later marks in its row are still drawn
                // over it.
                drawnTo = std::max(drawnTo, m.shape == Shape::Band ? px0 + 1 : px1);
                // The name where there is room for it.
                if (labels && m.shape != Shape::Life) {
                    const QString& name = content_->entries[size_t(m.entry)].name;
                    // Inside a band or a bar wider than 40 pixels, otherwise just right of the
                    // mark; never left of the plot.
                    const bool inside = m.shape == Shape::Band || px1 - px0 > 40;
                    int x = inside ? px0 + 3 : px1 + 2;
                    x = std::max(x, g.plot.left() + 2);
                    // Up to the next mark of the row (of another entry), at most 220 pixels.
                    int room = inside ? px1 - x - 3 : 220;
                    room = std::min(room, area.right() - 2 - x);   // elided at the edge, not cut
                    // The first later mark of another entry bounds the room: the name stops 4
                    // pixels before it, or 8 before a span, whose diamond reaches left of its
                    // start.
                    for (auto next = it + 1; next != index.marks.end(); ++next) {
                        const Mark& n = content_->marks[size_t(*next)];
                        if (n.entry == m.entry)
                            continue;
                        room = std::min(room, int(g.x(n.from)) - 4 - x - (n.shape == Shape::Span ? 4 : 0));
                        break;
                    }
                    // A name is drawn only when it starts at or past the end of the last name and
                    // more than 24 pixels are free; it is elided to fit the room.
                    if (x >= labelEnd && room > 24) {
                        const QString shown = fm.elidedText(name, Qt::ElideRight, room);
                        // On a bar, white where the bar is dark enough for it (as it
                        // shows on white: a light colour, or one seen through, is not);
                        // a mid-tone such as a lavender reads better in black.
                        const double seen = fill.alphaF();
                        // For dark blue 0, 0, 128, opaque, light is about 15, so the name is
                        // white; drawn as approximate at alpha 120 it is about 142, so black.
                        const double light = (0.299 * fill.red() + 0.587 * fill.green() + 0.114 * fill.blue()) * seen
                            + 255 * (1 - seen);
                        // Names beside a mark or on a band are always black.
                        p.setPen(inside && m.shape != Shape::Band && light < 140 ? Qt::white : QColor(Qt::black));
                        p.drawText(x, y + (h + fm.ascent() - fm.descent()) / 2, shown);
                        labelEnd = x + fm.horizontalAdvance(shown) + 8;
                    }
                }
            }
        }
        // The clip goes back to the whole area for the next lane's caption.
        p.setClipRect(area);
    }
    p.restore();
    return drawn;
}

void TimelineView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // current_ is a position in order, while render wants a mark.
    const int focus = current_ >= 0 && content_ ? content_->order[size_t(current_)] : -1;
    render(p, rect(), from_, to_, focus, hasFocus());
}

// The mark under a point in widget coordinates, or -1: the lane is found by the point's height,
// then the row, then the year, with 4 pixels of slack on either side turned into years (2 years at
// 2 pixels per year).
int TimelineView::markAt(QPoint point) const
{
    if (!content_)
        return -1;
    const Geometry g = geometryFor(rect(), from_, to_);
    if (point.x() < g.plot.left())
        return -1;
    for (int lane = 0; lane < timeline::LaneCount; ++lane) {
        const int top = g.laneTop[lane];
        // A point in a gap between lanes or below a lane's rows belongs to no lane.
        if (point.y() < top || point.y() >= top + content_->rows[lane] * g.rowHeight)
            continue;
        const int pointRow = (point.y() - top) / g.rowHeight;
        const double year = g.year(point.x());
        const double slack = 4 / std::max(1e-9, g.plot.width() / (g.to - g.from));   // 4 px
        // The row under the point first, then the bands above it that reach down to it.
        for (int row = pointRow; row >= 0; --row) {
            const Content::RowIndex& index = content_->rowIndex[lane][size_t(row)];
            // The walk starts from the first mark that begins after the year plus the slack and
            // steps back from there.
            auto it = std::upper_bound(index.marks.begin(), index.marks.end(), year + slack,
                                       [this](double y, int m) { return y < content_->marks[size_t(m)].from; });
            int best = -1;
            while (it != index.marks.begin()) {
                --it;
                const Mark& m = content_->marks[size_t(*it)];
                // Ended before the point: skipped. Once a mark starts more than the row's longest
                // mark before the point, no earlier mark can reach it, so the walk stops.
                if (m.to + 1 + slack < year) {
                    if (year - m.from > index.longest + 1 + slack)
                        break;
                    continue;
                }
                // Rows above the point count only for bands reaching down to the point's row.
                if (row != pointRow && (m.shape != Shape::Band || m.bottomRow < pointRow))
                    continue;
                // A life line is taken only while nothing else is found; any other mark found
                // later replaces it.
                if (m.shape == Shape::Life && best >= 0)
                    continue;
                if (best < 0 || content_->marks[size_t(best)].shape == Shape::Life)
                    best = *it;
            }
            if (best >= 0)
                return best;
        }
        // Lanes do not overlap, so the first lane holding the point decides.
        return -1;
    }
    return -1;
}

// The mark's rectangle in the widget, 3 pixels wider on each side and cut to the widget; empty
// when the mark is out of range or out of view. It is the tooltip's area and the accessible item's
// place.
QRect TimelineView::markRect(int mark) const
{
    if (!content_ || mark < 0 || mark >= int(content_->marks.size()))
        return {};
    const Geometry g = geometryFor(rect(), from_, to_);
    const Mark& m = content_->marks[size_t(mark)];
    if (m.to + 1 < g.from || m.from > g.to)
        return {};
    const int x0 = std::max(g.plot.left(), int(std::floor(g.x(m.from))));
    const int x1 = std::min(g.plot.right() + 1, std::max(x0 + 1, int(std::ceil(g.x(m.to + 1)))));
    const int y = g.rowTop(m.lane, m.row);
    const int bottom = g.rowTop(m.lane, m.shape == Shape::Band ? m.bottomRow : m.row) + g.rowHeight;
    return QRect(QPoint(x0 - 3, y), QPoint(x1 + 3, bottom - 1)) & rect();
}

// position is in order, and -1 clears it; values out of range are clamped, so a large one means
// the last mark. With show, a mark not wholly in view is centred at the same width, which can move
// the view even when the position does not change.
void TimelineView::setCurrent(int position, bool show)
{
    if (!content_ || content_->order.empty())
        position = -1;
    else
        position = std::clamp(position, -1, int(content_->order.size()) - 1);
    if (position >= 0 && show) {
        const Mark& m = content_->marks[size_t(content_->order[size_t(position)])];
        const double width = to_ - from_;
        if (m.from < from_ || m.to + 1 > to_) {
            const double centre = (m.from + m.to + 1) / 2.0;
            setView(centre - width / 2, centre + width / 2);
        }
    }
    if (position == current_)
        return;
    current_ = position;
    update();
    emit currentChanged(current_);
    announce();
}

// Moves to the neighbouring position in order only when it is in the same lane; at the first or
// last mark of a lane nothing happens. With no current mark, position 0 becomes current.
void TimelineView::stepInLane(int direction)
{
    if (!content_ || content_->order.empty())
        return;
    if (current_ < 0) {
        setCurrent(0);
        return;
    }
    const int lane = content_->marks[size_t(content_->order[size_t(current_)])].lane;
    const int next = current_ + direction;
    if (next < 0 || next >= int(content_->order.size()) || content_->marks[size_t(content_->order[size_t(next)])].lane != lane)
        return;
    setCurrent(next);
}

// Looks in the next lane in that direction, going past empty lanes, for the mark whose middle is
// nearest in years to the current one's; on a tie the earlier position wins. Beyond the first or
// last lane nothing happens.
void TimelineView::stepLane(int direction)
{
    if (!content_ || content_->order.empty())
        return;
    if (current_ < 0) {
        setCurrent(0);
        return;
    }
    const Mark& now = content_->marks[size_t(content_->order[size_t(current_)])];
    // The middle of whole years: 1500 to 1509 gives 1505.
    const double year = (now.from + now.to + 1) / 2.0;
    for (int lane = now.lane + direction; lane >= 0 && lane < timeline::LaneCount; lane += direction) {
        // The lane's mark nearest in time.
        int best = -1;
        double bestDistance = 0;
        for (int p = 0; p < int(content_->order.size()); ++p) {
            const Mark& m = content_->marks[size_t(content_->order[size_t(p)])];
            if (m.lane != lane)
                continue;
            const double d = std::abs((m.from + m.to + 1) / 2.0 - year);
            if (best < 0 || d < bestDistance) {
                best = p;
                bestDistance = d;
            }
        }
        if (best >= 0) {
            setCurrent(best);
            return;
        }
    }
}

// The text builds up over key presses until 1200 ms pass without one. Typing the same single
// letter again keeps the text and searches from the next mark, so repeated presses of a walk
// through the names that start with a. The search wraps round from the current mark, first for
// names starting with the text, then for names holding it; no match leaves the current mark.
void TimelineView::typeAhead(const QString& text)
{
    if (!content_ || content_->order.empty())
        return;
    if (!typedAt_.isValid() || typedAt_.elapsed() > kTypedPauseMs)
        typed_.clear();
    typedAt_.start();
    const bool again = typed_.size() == 1 && folded(text) == folded(typed_);
    if (!again)
        typed_ += text;
    emit typedChanged(typed_);
    const QString wanted = folded(typed_);
    const int count = int(content_->order.size());
    // From the current mark (the next one when the same letter is typed
    // again), names that start with the text, then names that hold it.
    const int start = current_ < 0 ? 0 : again ? current_ + 1
                                               : current_;
    for (const bool prefix : {true, false}) {
        for (int k = 0; k < count; ++k) {
            const int p = (start + k) % count;
            const QString name =
                folded(content_->entries[size_t(content_->marks[size_t(content_->order[size_t(p)])].entry)].name);
            if (prefix ? name.startsWith(wanted) : name.contains(wanted)) {
                setCurrent(p);
                return;
            }
        }
    }
}

void TimelineView::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Zoom keys centre on the current mark's middle when it is in view, otherwise on the middle of
    // the view.
    const double centre = current_ >= 0 && content_
        ? [this] {
              const Mark& m = content_->marks[size_t(content_->order[size_t(current_)])];
              const double c = (m.from + m.to + 1) / 2.0;
              return c >= from_ && c <= to_ ? c : (from_ + to_) / 2;
          }()
        : (from_ + to_) / 2;
    switch (event->key()) {
    case Qt::Key_Left:
        // Plain arrows pan by a tenth of the view; with Ctrl they step between the marks of the
        // lane.
        ctrl ? stepInLane(-1) : pan(-0.1);
        return;
    case Qt::Key_Right:
        ctrl ? stepInLane(1) : pan(0.1);
        return;
    case Qt::Key_Up:
        stepLane(-1);
        return;
    case Qt::Key_Down:
        stepLane(1);
        return;
    // Page keys pan by nine tenths, leaving a tenth of the last view in sight.
    case Qt::Key_PageUp:
        pan(-0.9);
        return;
    case Qt::Key_PageDown:
        pan(0.9);
        return;
    case Qt::Key_Home: {
        // Home and End keep the width and go to the start or end of the whole span.
        const double width = to_ - from_;
        setView(wholeSpan().first, wholeSpan().first + width);
        return;
    }
    case Qt::Key_End: {
        const double width = to_ - from_;
        setView(wholeSpan().second - width, wholeSpan().second);
        return;
    }
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Each press zooms by 1.5: a 300-year view becomes 200 years.
        zoomBy(1.5, centre);
        return;
    case Qt::Key_Minus:
        zoomBy(1 / 1.5, centre);
        return;
    case Qt::Key_0:
        // 0 without Ctrl goes on to type-ahead below.
        if (ctrl) {
            showWhole();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // activated carries the mark, not its position.
        if (current_ >= 0 && content_)
            emit activated(content_->order[size_t(current_)]);
        return;
    case Qt::Key_Escape:
        // Escape and Backspace act on the typed text only while there is some; otherwise they go
        // on to QWidget.
        if (!typed_.isEmpty()) {
            typed_.clear();
            emit typedChanged(typed_);
            return;
        }
        break;
    case Qt::Key_Backspace:
        if (!typed_.isEmpty()) {
            typed_.chop(1);
            // Restarting the pause keeps the shortened text for further letters.
            typedAt_.start();
            emit typedChanged(typed_);
            return;
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    // Printable text without Ctrl goes to type-ahead; a space does so only once typing has begun,
    // so names with spaces can be typed.
    if (!ctrl && !text.isEmpty() && text.at(0).isPrint() && !(text == QStringLiteral(" ") && typed_.isEmpty())) {
        typeAhead(text);
        return;
    }
    // Other keys, Ctrl combinations among them, go to QWidget.
    QWidget::keyPressEvent(event);
}

// The vertical wheel zooms around the year under the pointer, by 1.25 per notch of 120: one notch
// forward narrows a 250-year view to 200. Shift or a sideways wheel pans a tenth of the view per
// notch.
void TimelineView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const Geometry g = geometryFor(rect(), from_, to_);
    if (delta.y() != 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        zoomBy(std::pow(1.25, delta.y() / 120.0), g.year(event->position().x()));
    } else {
        const int d = delta.x() != 0 ? delta.x() : delta.y();
        pan(-d / 120.0 * 0.1);
    }
    event->accept();
}

void TimelineView::mousePressEvent(QMouseEvent* event)
{
    // Any button takes the focus; only the left one starts a drag or a click, keeping the point
    // and the years at the press.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    dragging_ = false;
    pressAt_ = event->position().toPoint();
    pressFrom_ = from_;
    pressTo_ = to_;
}

void TimelineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPoint at = event->position().toPoint();
    // Movement under 4 pixels still counts as a click.
    if (!dragging_ && (at - pressAt_).manhattanLength() < 4)
        return;
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
    // Measured from the press and not from the last move, so rounding does not add up: dragging
    // 100 pixels left over an 800-pixel plot of 200 years moves the view 25 years later.
    const Geometry g = geometryFor(rect(), pressFrom_, pressTo_);
    const double by = (pressAt_.x() - at.x()) * (pressTo_ - pressFrom_) / g.plot.width();
    setView(pressFrom_ + by, pressTo_ + by);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    unsetCursor();
    if (dragging_) {
        dragging_ = false;
        return;
    }
    // A release without a drag is a click: the mark under it becomes current without scrolling,
    // and activated is sent with the mark's index.
    const int mark = markAt(event->position().toPoint());
    if (mark < 0 || !content_)
        return;
    const int position = positionOf_[size_t(mark)];
    if (position >= 0)
        setCurrent(position, false);
    emit activated(mark);
}

void TimelineView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (current_ < 0 && content_ && !content_->order.empty()) {
        // From the keyboard: the first mark, brought into view. With a
        // finger, the mouse or the window's activation (which the window
        // manager may give at any moment, also while a pinch or a drag goes
        // on) the years stay where they are: the first mark among them.
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason
            || reason == Qt::OtherFocusReason) {
            setCurrent(0);
        } else {
            setCurrent(firstShown(), false);
        }
    }
    update();
    announceFocus();
}

// The first position in order whose mark overlaps the years shown; 0 when none does.
int TimelineView::firstShown() const
{
    for (int p = 0; content_ && p < int(content_->order.size()); ++p) {
        const Mark& m = content_->marks[size_t(content_->order[size_t(p)])];
        if (m.to + 1 > from_ && m.from < to_)
            return p;
    }
    return 0;
}

// Tells assistive technology that the current mark's item has the focus, through the interface the
// factory below makes.
void TimelineView::announceFocus()
{
    if (current_ < 0)
        return;
    if (auto* iface = dynamic_cast<accessible::ItemOwner*>(QAccessible::queryAccessibleInterface(this))) {
        if (QAccessibleInterface* item = iface->item(current_, 0)) {
            QAccessibleEvent focus(item, QAccessible::Focus);
            accessible::announce(focus);
        }
    }
}

void TimelineView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Repaints so that the dotted focus frame goes away.
    update();
}

bool TimelineView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int mark = markAt(help->pos());
        // The tooltip describes the mark and stays while the pointer is within its rectangle.
        if (mark >= 0)
            QToolTip::showText(help->globalPos(), content_->describe(mark), this, markRect(mark));
        else
            QToolTip::hideText();
        // Tooltip events are always consumed, whether a tip is shown or hidden.
        return true;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const Geometry g = geometryFor(rect(), from_, to_);
            // A pinch value of 0.1 zooms by 1.1 around the year under it.
            zoomBy(1 + gesture->value(), g.year(gesture->position().x()));
            return true;
        }
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Every touch event is accepted, so Qt makes no mouse events from them.
        touch(static_cast<QTouchEvent*>(event));
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void TimelineView::touch(QTouchEvent* event)
{
    // A gesture runs from TouchBegin to TouchEnd: touchPoints_ is the number of fingers down,
    // touchAt_ their middle and touchSpan_ their distance at the last step, and touchMoved_
    // whether anything beyond a tap happened.
    if (event->type() == QEvent::TouchBegin) {
        setFocus(Qt::MouseFocusReason);
        touchMoved_ = false;
        touchPoints_ = 0;
    }
    if (event->type() == QEvent::TouchCancel) {
        touchPoints_ = 0;
        return;
    }
    // Where the fingers are in this widget, from their place on the screen:
    // right also for an event not made for this widget (passed on, or made
    // by hand), whose points' own positions may be another's or none.
    QList<QPointF> down;
    QPointF lifted;
    for (const QEventPoint& p : event->points()) {
        const QPointF at = mapFromGlobal(p.globalPosition());
        if (p.state() == QEventPoint::Released)
            lifted = at;
        else
            down.append(at);
    }
    if (event->type() == QEvent::TouchEnd) {
        // One finger that came down and up in place: a click.
        if (!touchMoved_ && touchPoints_ == 1 && content_) {
            const int mark = markAt(lifted.toPoint());
            if (mark >= 0) {
                // positionOf_ gives -1 for a mark outside order; it is then activated without
                // becoming current.
                if (const int position = positionOf_[size_t(mark)]; position >= 0)
                    setCurrent(position, false);
                emit activated(mark);
            }
        }
        touchPoints_ = 0;
        return;
    }
    if (down.isEmpty())
        return;
    const QPointF at = down.size() >= 2 ? (down[0] + down[1]) / 2 : down[0];
    const double span = down.size() >= 2 ? QLineF(down[0], down[1]).length() : 0;
    if (int(down.size()) != touchPoints_) {
        // A finger more or less: the movement is measured from here.
        if (touchPoints_ > 0)
            touchMoved_ = true;
        touchPoints_ = int(down.size());
        touchAt_ = at;
        touchSpan_ = span;
        return;
    }
    const Geometry g = geometryFor(rect(), from_, to_);
    if (down.size() >= 2) {
        // A pinch counts once both distances exceed 8 pixels and the distance changed by at least
        // a pixel: spreading from 100 to 150 pixels zooms by 1.5 around the year between the
        // fingers.
        if (touchSpan_ > 8 && span > 8 && std::abs(span - touchSpan_) >= 1) {
            touchMoved_ = true;
            zoomBy(span / touchSpan_, g.year(at.x()));
            touchSpan_ = span;
        }
        return;
    }
    // One finger must move 8 pixels before panning begins; after that every move pans, measured
    // from the last one.
    if (!touchMoved_ && (at - touchAt_).manhattanLength() < 8)
        return;
    touchMoved_ = true;
    const double by = (touchAt_.x() - at.x()) * (to_ - from_) / g.plot.width();
    setView(from_ + by, to_ + by);
    touchAt_ = at;
}

// ---- what assistive technology sees ---------------------------------------

namespace {

// The timeline as a list whose items are its marks, named by name, lane and
// years; the current mark is the selected one and, while the timeline has
// the focus, the focused one.
class AccessibleTimeline : public QAccessibleWidget, public accessible::ItemOwner {
public:
    explicit AccessibleTimeline(TimelineView* view) : QAccessibleWidget(view, QAccessible::List)
    {
        announcedRow_ = view->current();
    }
    TimelineView* view() const { return static_cast<TimelineView*>(widget()); }

    // Children are the marks in order: item i is position i, the same index as the view's
    // current().
    int childCount() const override { return itemRows(); }
    QAccessibleInterface* child(int index) const override
    {
        return const_cast<AccessibleTimeline*>(this)->item(index, 0);
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return itemIndex(child); }
    // Screen point to mark, then to its position by a linear search of order; marks left out of
    // order have no item.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int mark = view()->markAt(view()->mapFromGlobal(QPoint(x, y)));
        if (mark < 0)
            return nullptr;
        const auto& order = view()->content()->order;
        const auto found = std::find(order.begin(), order.end(), mark);
        return found == order.end() ? nullptr : child(int(found - order.begin()));
    }
    QAccessibleInterface* focusChild() const override
    {
        // There is a focused child only while the view has the focus and a mark is current.
        return view()->hasFocus() && view()->current() >= 0 ? child(view()->current()) : nullptr;
    }

    QAccessibleInterface* ownerInterface() override { return this; }
    QAccessible::Role itemRole() const override { return QAccessible::ListItem; }
    int itemRows() const override { return view()->content() ? int(view()->content()->order.size()) : 0; }
    QString itemText(int row, int) const override
    {
        const timeline::Content* c = view()->content();
        return c && row < int(c->order.size()) ? c->describe(c->order[size_t(row)]) : QString();
    }
    bool itemSelected(int row) const override { return row == view()->current(); }
    bool itemFocused(int row) const override { return view()->hasFocus() && row == view()->current(); }
    QRect itemRect(int row, int) const override
    {
        const timeline::Content* c = view()->content();
        if (!c || row >= int(c->order.size()))
            return {};
        const QRect local = view()->markRect(c->order[size_t(row)]);
        // Screen coordinates; empty for a mark out of view.
        return local.isEmpty() ? QRect() : QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }

    // The selection is announced first; focus follows only when announceSelection goes ahead, a
    // mark is current and the view has the focus.
    void announceCurrent()
    {
        const int row = view()->current();
        if (!announceSelection(row) || row < 0)
            return;
        if (view()->hasFocus())
            announceRow(row, QAccessible::Focus);
    }
};

// Qt asks the installed factories for each object's interface; other classes get nullptr and are
// left to the other factories or to Qt's own.
QAccessibleInterface* timelineFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TimelineView") && object && object->isWidgetType())
        return new AccessibleTimeline(static_cast<TimelineView*>(object));
    return nullptr;
}

}   // namespace

// Does nothing when the view's interface is not an AccessibleTimeline.
void TimelineView::announce()
{
    if (auto* iface = dynamic_cast<AccessibleTimeline*>(QAccessible::queryAccessibleInterface(this)))
        iface->announceCurrent();
}

namespace {
// Runs during static initialisation, before any window is built, so the first request for the
// view's interface reaches the factory.
const bool kFactoryInstalled = [] {
    QAccessible::installFactory(timelineFactory);
    return true;
}();
}
