// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "timelinecontent.h"

#include <algorithm>
#include <climits>

namespace timeline {

namespace {

// The constants for each lane, indexed by the Lane value, so the order of kLanes must follow the
// order of the enum; the lane functions below read them without a range check.
struct LaneInfo {
    const char* caption;
    int topic;
    const char* cursor;
    const char* nameColumn;
};
// Topics as numbered in kSearchTopics (search/topics.h).
constexpr LaneInfo kLanes[LaneCount] = {
    {"Padişahlar", 0, "padisaht", "ADI"},
    {"Dönemler", 1, "donemt", "DONEM"},
    {"Savaşlar", 4, "savast", "SAVAS"},
    {"Antlaşmalar", 5, "antlasmat", "ANLASMA"},
    {"Önemli Olaylar", 3, "olayt", "OLAY"},
    {"Kronoloji", 2, "kronot", "KRONOLOJI"},
    {"Önemli Kişiler", 6, "kisilert", "KISI"},
};

// The smallest span that covers every span, approximate if any of them is; for example 1520-1530
// and 1540-1566 give 1520-1566. It reads spans.front(), so the callers pass it only non-empty
// lists.
years::Span hull(const years::Spans& spans)
{
    years::Span h = spans.front();
    for (const years::Span& s : spans) {
        h.from = std::min(h.from, s.from);
        h.to = std::max(h.to, s.to);
        h.approximate = h.approximate || s.approximate;
    }
    return h;
}

// The row of each item (from, to) of one lane, first fit in order of start:
// a row is free from the year after its last item's end (plus `room`).
template <class Extent>
void packRows(std::vector<int>& items, int maxRows, int room, Extent extent, std::vector<int>& rowOf, int& rows)
{
    // This is a stable sort by start, so items that start in the same year keep their order in
    // `items`, which is entry order.
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) { return extent(a).first < extent(b).first; });
    std::vector<int> rowEnd;
    for (int item : items) {
        const auto [from, to] = extent(item);
        int row = -1;
        // Uses first fit: the lowest row whose last end lies strictly before this start. An item
        // that starts in the year another one ends therefore goes to another row.
        for (int r = 0; r < int(rowEnd.size()); ++r)
            if (rowEnd[r] < from) {
                row = r;
                break;
            }
        // No row is free. Below the cap a new row opens, marked free with INT_MIN. At the cap the
        // item shares the row that frees first (the smallest end), and it overlaps there.
        if (row < 0) {
            if (int(rowEnd.size()) < maxRows) {
                row = int(rowEnd.size());
                rowEnd.push_back(INT_MIN);
            } else {
                row = int(std::min_element(rowEnd.begin(), rowEnd.end()) - rowEnd.begin());
            }
        }
        // The row stays taken until `to`, or until from + room if that is later: a point at 1600
        // with room 12 holds its row through 1612, so the next item in that row starts in 1613 at
        // the earliest. The max keeps the later end of a shared row.
        rowEnd[row] = std::max(rowEnd[row], std::max(to, from + room));
        rowOf[item] = row;
    }
    // `rows` only grows; the caller passes its lane's count, which starts at 0.
    rows = std::max(rows, int(rowEnd.size()));
}

}   // namespace

QString laneCaption(int lane) { return QString::fromUtf8(kLanes[lane].caption); }
int laneTopic(int lane) { return kLanes[lane].topic; }
const char* laneCursor(int lane) { return kLanes[lane].cursor; }
const char* laneNameColumn(int lane) { return kLanes[lane].nameColumn; }

// The years of each name are kept in raw (nameRead), so build does not read them again. Sultans
// are skipped because their years come from their own fields.
std::vector<int> needingDescription(std::vector<RawEntry>& raw)
{
    std::vector<int> need;
    for (int i = 0; i < int(raw.size()); ++i) {
        RawEntry& r = raw[size_t(i)];
        if (r.lane == Sultans)
            continue;
        if (!r.nameRead) {
            r.nameYears = years::readName(r.name);
            r.nameRead = true;
        }
        if (!r.descriptionRead && r.nameYears.isEmpty())
            need.push_back(i);
    }
    return need;
}

std::shared_ptr<Content> build(const std::vector<RawEntry>& raw, const std::function<void(qsizetype)>& progress)
{
    auto content = std::make_shared<Content>();
    Content& c = *content;
    c.entries.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const RawEntry& r = raw[i];
        Entry e;
        e.lane = r.lane;
        e.row = r.row;
        e.name = r.name;
        // A life is set only when both fields give years and the first birth is no later than the
        // last death end. Birth 1494 and death 1566 give a life of 1494-1566.
        if (r.lane == Sultans) {
            e.spans = years::readField(r.reign);
            const years::Spans birth = years::readField(r.birth);
            const years::Spans death = years::readField(r.death);
            if (!birth.isEmpty() && !death.isEmpty() && birth.front().from <= hull(death).to) {
                e.life = {birth.front().from, hull(death).to, birth.front().approximate || death.back().approximate};
                e.hasLife = true;
            }
            e.placed = !e.spans.isEmpty() || e.hasLife;
        } else {
            // The description is only a fallback, used when the name gives no year and its start
            // has been read.
            e.spans = r.nameRead ? r.nameYears : years::readName(r.name);
            if (e.spans.isEmpty() && r.descriptionRead)
                e.spans = years::readLeading(r.description);
            e.placed = !e.spans.isEmpty();
        }
        ++c.total[r.lane];
        if (e.placed)
            ++c.placed[r.lane];
        c.entries.push_back(std::move(e));
        // True for i = 0 and then every 16384 entries.
        if (progress && (i & 0x3fff) == 0)
            progress(qsizetype(i));
    }

    // The marks.
    for (int i = 0; i < int(c.entries.size()); ++i) {
        const Entry& e = c.entries[size_t(i)];
        if (!e.placed) {
            // Unplaced entries get no mark. They are listed in entry order, which is the order of
            // raw.
            c.unknown.push_back(i);
            continue;
        }
        auto add = [&](years::Span s, Shape shape) {
            Mark m;
            m.from = s.from;
            m.to = s.to;
            m.entry = i;
            m.lane = e.lane;
            m.shape = shape;
            m.approximate = s.approximate;
            c.marks.push_back(m);
        };
        // A sultan gets a Life mark, then one Reign mark for each reign. A period gets one Band
        // over all of its spans. Any other entry gets one Span over all of its spans.
        if (e.lane == Sultans) {
            if (e.hasLife)
                add(e.life, Shape::Life);
            for (const years::Span& s : e.spans)
                add(s, Shape::Reign);
        } else if (e.lane == Periods) {
            add(hull(e.spans), Shape::Band);
        } else {
            add(hull(e.spans), Shape::Span);
        }
    }

    // Rows: per lane, by entry (all marks of an entry share its row).
    std::vector<int> rowOf(c.entries.size(), 0);
    // Each entry's extent runs from the earliest start to the latest end of its marks, so a
    // sultan's life and reigns count together. The INT_MAX/INT_MIN start values remain only for
    // unplaced entries, which are not packed.
    std::vector<std::pair<int, int>> extentOf(c.entries.size(), {INT_MAX, INT_MIN});
    for (const Mark& m : c.marks) {
        auto& [from, to] = extentOf[size_t(m.entry)];
        from = std::min(from, m.from);
        to = std::max(to, m.to);
    }
    std::vector<int> byLane[LaneCount];
    for (int i = 0; i < int(c.entries.size()); ++i)
        if (c.entries[size_t(i)].placed)
            byLane[c.entries[size_t(i)].lane].push_back(i);
    auto extent = [&](int i) { return extentOf[size_t(i)]; };
    std::vector<int> bottomOf(c.entries.size(), 0);
    for (int lane = 0; lane < LaneCount; ++lane) {
        std::vector<int>& items = byLane[lane];
        // Periods nest. Ties in start put the longer period first, so a container is handled
        // before the periods inside it.
        if (lane == Periods) {
            // Longer first among those starting together; each inside the
            // latest one still open that holds it, one row below it.
            std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
                return extent(a).first != extent(b).first ? extent(a).first < extent(b).first
                                                          : extent(a).second > extent(b).second;
            });
            std::vector<int> open;
            std::vector<int> parentOf(c.entries.size(), -1);
            std::vector<int> rowEnd;
            for (int item : items) {
                const auto [from, to] = extent(item);
                // `open` is the chain of periods that contain one another. Any that does not hold
                // this item is dropped. For example, with 1300-1922 open, 1453-1600 stays inside
                // it and takes 1300-1922 as its parent.
                while (!open.empty() && !(extent(open.back()).first <= from && extent(open.back()).second >= to))
                    open.pop_back();
                const int parent = open.empty() ? -1 : open.back();
                parentOf[size_t(item)] = parent;
                // One row below the parent, then down past rows still busy at this start, but
                // never below the lane's last row.
                int row = parent < 0 ? 0 : rowOf[size_t(parent)] + 1;
                while (row < int(rowEnd.size()) && rowEnd[size_t(row)] >= from && row < kMaxRows[lane] - 1)
                    ++row;
                // The clamp is needed because the parent's row + 1 may already be past the cap.
                row = std::min(row, kMaxRows[lane] - 1);
                if (row >= int(rowEnd.size()))
                    rowEnd.resize(size_t(row) + 1, INT_MIN);
                rowEnd[size_t(row)] = std::max(rowEnd[size_t(row)], to);
                rowOf[size_t(item)] = row;
                bottomOf[size_t(item)] = row;
                open.push_back(item);
            }
            // Children follow their parents in the sorted order. Walking backwards, each child
            // gives its deepest row to its parent before that parent gives its own to the parent
            // above it.
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                if (const int parent = parentOf[size_t(*it)]; parent >= 0)
                    bottomOf[size_t(parent)] = std::max(bottomOf[size_t(parent)], bottomOf[size_t(*it)]);
            // At least one row, even for an empty lane.
            c.rows[lane] = std::max(1, int(rowEnd.size()));
        } else {
            // Sultans take no extra room, since their marks are reigns and lives. The other lanes
            // take kRoomYears.
            packRows(items, kMaxRows[lane], lane == Sultans ? 0 : kRoomYears, extent, rowOf, c.rows[lane]);
            c.rows[lane] = std::max(1, c.rows[lane]);
        }
    }
    // Every mark takes its entry's row. bottomOf stays 0 outside periods, so bottomRow equals row
    // there.
    for (Mark& m : c.marks) {
        m.row = quint16(rowOf[size_t(m.entry)]);
        m.bottomRow = quint16(std::max(int(m.row), bottomOf[size_t(m.entry)]));
    }
    std::stable_sort(c.marks.begin(), c.marks.end(), [](const Mark& a, const Mark& b) {
        if (a.lane != b.lane)
            return a.lane < b.lane;
        if (a.row != b.row)
            return a.row < b.row;
        return a.from < b.from;
    });
    // Every mark's row is below its lane's count, since that count is the number of rows that were
    // opened.
    for (int lane = 0; lane < LaneCount; ++lane)
        c.rowIndex[lane].resize(size_t(c.rows[lane]));
    bool any = false;
    // Because marks are sorted by lane, row and start, each row's list comes out by start. The
    // longest length tells how far before a range a mark may start and still reach into it.
    for (int i = 0; i < int(c.marks.size()); ++i) {
        const Mark& m = c.marks[size_t(i)];
        Content::RowIndex& index = c.rowIndex[m.lane][m.row];
        index.marks.push_back(i);
        index.longest = std::max(index.longest, m.to - m.from);
        // These stay 0, 0 when there are no marks.
        c.first = any ? std::min(c.first, m.from) : m.from;
        c.last = any ? std::max(c.last, m.to) : m.to;
        any = true;
        if (m.shape != Shape::Life)
            c.order.push_back(i);
    }
    // The keyboard order runs by lane, then by start, then by row, and leaves out life lines.
    std::stable_sort(c.order.begin(), c.order.end(), [&c](int a, int b) {
        const Mark& x = c.marks[size_t(a)];
        const Mark& y = c.marks[size_t(b)];
        if (x.lane != y.lane)
            return x.lane < y.lane;
        if (x.from != y.from)
            return x.from < y.from;
        return x.row < y.row;
    });
    if (progress)
        progress(qsizetype(raw.size()));
    return content;
}

QString Content::yearsOf(const Entry& e) const
{
    // Only the parts that are present are joined, so a sultan with neither reigns nor a life gives
    // an empty string.
    if (e.lane == Sultans) {
        QStringList parts;
        if (!e.spans.isEmpty())
            parts.append(QStringLiteral("saltanat %1").arg(years::spansText(e.spans)));
        if (e.hasLife)
            parts.append(QStringLiteral("hayatı %1").arg(years::spanText(e.life)));
        return parts.join(QStringLiteral(", "));
    }
    return years::spansText(e.spans);
}

QString Content::describe(int mark) const
{
    const Mark& m = marks[size_t(mark)];
    const Entry& e = entries[size_t(m.entry)];
    QString years;
    // A reign mark names its own reign first, then all of the reigns when there are several, then
    // the life.
    if (m.shape == Shape::Reign) {
        years = QStringLiteral("saltanat %1").arg(years::spanText({m.from, m.to, m.approximate}));
        if (e.spans.size() > 1)
            years += QStringLiteral(" (saltanatları %1)").arg(years::spansText(e.spans));
        if (e.hasLife)
            years += QStringLiteral(", hayatı %1").arg(years::spanText(e.life));
    } else if (m.shape == Shape::Life) {
        years = QStringLiteral("hayatı %1").arg(years::spanText(e.life));
    } else {
        years = years::spansText(e.spans);
    }
    return QStringLiteral("%1, %2, %3").arg(e.name, laneCaption(m.lane), years);
}

}
