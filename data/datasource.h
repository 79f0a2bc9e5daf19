// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cursor.h"

#include <QList>
#include <QString>

// A control (or anything else) that follows a cursor through a data source.
class DataObserver {
public:
    virtual ~DataObserver() = default;
    virtual void dataEvent(DataEvent event, int info) = 0;
};

// Binds one cursor to any number of observers in any number of windows and
// forwards the cursor's notices to them, in the order they were added.
// Automatic editing is on: edit() puts a browsing cursor into editing.
class DataSource {
public:
    DataSource(QString name, Cursor* cursor);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const { return name_; }
    Cursor* cursor() const { return cursor_; }
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }

    void addObserver(DataObserver* observer);
    void removeObserver(DataObserver* observer);

    // Starts editing when the cursor browses and automatic editing is on.
    // Returns whether the cursor is now editing or inserting.
    bool edit();

    // Called by the cursor.
    void dataEvent(DataEvent event, int info);

private:
    QString name_;
    Cursor* cursor_;
    bool autoEdit_ = true;
    QList<DataObserver*> observers_;
};
