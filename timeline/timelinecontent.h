// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "yearreader.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What the timeline shows: the entries of the content tables with the years
// read from them, as marks in lanes. Made from plain rows (RawEntry) so that
// it is made, and tested, without a window and off the interface thread.
namespace timeline {

enum Lane : quint8 { Sultans,
                     Periods,
                     Wars,
                     Treaties,
                     Events,
                     Chronology,
                     Persons,
                     LaneCount };

// "Padişahlar", "Dönemler", ...: a lane's caption, the main window's button.
QString laneCaption(int lane);
// The lane's topic: an index into kSearchTopics.
int laneTopic(int lane);
// The shared cursor of the lane's table and its name column.
const char* laneCursor(int lane);
const char* laneNameColumn(int lane);

// One row of a content table as read from its shared cursor.
struct RawEntry {
    quint8 lane = 0;
    int row = 0;   // 0-based, in the cursor's order
    QString name;
    // Sultans: SALTANATI, DOGUMU, OLUMU. Others: the description's start,
    // once it is read (descriptionRead).
    QString reign, birth, death;
    QString description;
    bool descriptionRead = false;
    // The years of the name, once read (needingDescription): not read again.
    years::Spans nameYears;
    bool nameRead = false;
};

enum class Shape : quint8 {
    Reign,   // a sultan's reign: a bar
    Life,    // a sultan's birth to death: a thin line
    Band,    // a period: a band over its row and those of the periods inside it
    Span,    // anything else: a point or a short span
};

struct Mark {
    int from = 0;
    int to = 0;
    int entry = 0;           // into Content::entries
    quint16 row = 0;         // within the lane
    quint16 bottomRow = 0;   // a band's last row (the rows of the periods inside it)
    quint8 lane = 0;
    Shape shape = Shape::Span;
    bool approximate = false;
};

struct Entry {
    quint8 lane = 0;
    int row = 0;
    QString name;
    years::Spans spans;   // sultans: the reigns
    years::Span life{};   // sultans: birth to death, where both are read
    bool hasLife = false;
    bool placed = false;
};

struct Content {
    std::vector<Entry> entries;
    std::vector<Mark> marks;   // by lane, then row, then start
    // The marks that are reached one by one (every mark but the life lines),
    // in the order of lanes, then start, then row: what the keyboard and
    // assistive technology step through.
    std::vector<int> order;
    int rows[LaneCount] = {};     // rows of each lane (at least one)
    int placed[LaneCount] = {};   // entries of each lane that found a year
    int total[LaneCount] = {};    // entries of each lane
    std::vector<int> unknown;     // entries without a year, in lane and row order
    int first = 0, last = 0;      // the years the marks span (0, 0 when none)
    // Per lane and row, the marks of that row by start, with the longest
    // mark's length: for finding what a range of years shows.
    struct RowIndex {
        std::vector<int> marks;
        int longest = 0;
    };
    std::vector<RowIndex> rowIndex[LaneCount];

    // "I. Süleyman (Kanuni), Padişahlar, saltanat 1520-1566, hayatı 1494-1566".
    QString describe(int mark) const;
    // "1520-1566" and the like for an entry.
    QString yearsOf(const Entry& entry) const;
};

// How many rows a lane holds at most; further marks share the row that frees first.
inline constexpr int kMaxRows[LaneCount] = {12, 10, 6, 6, 6, 6, 8};
// Marks of a lane other than periods and sultans take at least these years
// in their row, so that neighbours in time stand in rows of their own.
inline constexpr int kRoomYears = 12;

// Reads the years of the entries' names (but the sultans') into them, and
// gives the entries (by index into `raw`) whose name gives no year and whose
// description was not read yet: build reads those from the description.
std::vector<int> needingDescription(std::vector<RawEntry>& raw);
// Reads the years of the entries (the names, the sultans' fields; where
// those give none, the description's start once read) and places every
// entry: the years, the lanes' rows, the order. `progress`
// (may be empty) is called now and then with done / raw.size().
std::shared_ptr<Content> build(const std::vector<RawEntry>& raw,
                               const std::function<void(qsizetype done)>& progress = {});

}
