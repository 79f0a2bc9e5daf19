// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The demo content as the text files in demo/ hold it: one UTF-8 file per
// table. Each entry starts with a line "== name"; in the sultans' file the
// next lines are "KEY: value" pairs for the other columns. Then follows the
// description: the lines of a paragraph are joined with a space, a blank line
// starts a new paragraph. Lines starting with "#" are comments.

struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One text column with its declared size.
struct TextColumn {
    const char* name;
    int size;
};

// A topic table: a name column and the description.
struct TopicTable {
    const char* file;
    const char* table;
    TextColumn nameColumn;
    const char* caption;   // UTF-8, as the main window's button names the topic
};

// The seven topic tables in the order they are written.
const QList<TopicTable>& topicTables();

// The sultans' text columns after ADI, in table order.
const QList<TextColumn>& sultanColumns();
inline constexpr TextColumn kSultanName{"ADI", 50};
inline constexpr const char* kSultanFile = "padisah.txt";

struct Entry {
    QString name;
    QStringList fields;   // sultans only: the values of sultanColumns(), in order
    int code = 0;         // sultans only: KODU
    QString description;
};

// Reads one file of entries. `sultans` selects the sultans' format. Every
// value is checked against its declared size; a fault names the file and line.
QList<Entry> readEntries(const QString& path, const TextColumn& nameColumn, bool sultans);
