// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "datasource.h"

#include <utility>

// Binds a data source to one cursor and passes the cursor's notices on to the source's observers.
// The constructor attaches the source to its cursor and the destructor detaches it, so the cursor
// must outlive the source. Observers are kept without duplicates, in the order they were added.
DataSource::DataSource(QString name, Cursor* cursor) : name_(std::move(name)), cursor_(cursor)
{
    cursor_->attach(this);
}

DataSource::~DataSource() { cursor_->detach(this); }

void DataSource::addObserver(DataObserver* observer)
{
    // Adding an observer twice keeps one entry, so it gets each notice once.
    if (!observers_.contains(observer))
        observers_.append(observer);
}

void DataSource::removeObserver(DataObserver* observer) { observers_.removeAll(observer); }

bool DataSource::edit()
{
    if (autoEdit_ && cursor_->state() == Cursor::State::Browse)
        cursor_->edit();
    // Without automatic editing this is still true when the cursor was already editing or
    // inserting.
    return cursor_->state() == Cursor::State::Edit || cursor_->state() == Cursor::State::Insert;
}

void DataSource::dataEvent(DataEvent event, int info)
{
    // An observer may remove itself (or another) while the notice goes round.
    const QList<DataObserver*> observers = observers_;
    // A copy is walked: an observer removed during the round gets no later notice, and one added
    // during it waits for the next event.
    for (DataObserver* observer : observers)
        if (observers_.contains(observer))
            observer->dataEvent(event, info);
}
