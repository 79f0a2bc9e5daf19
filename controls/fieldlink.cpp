// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fieldlink.h"

#include "datamodule.h"
#include "error.h"

#include <QCoreApplication>
#include <QList>

#include <utility>

void runGuarded(const std::function<void()>& work)
{
    // Only Error is caught here; any other exception still leaves the slot.
    try {
        work();
    } catch (const Error& e) {
        reportError(e);
    }
}

void reportAfterNotice(const Error& error)
{
    // The list is shared by every call and holds the errors that are still waiting for the queued
    // report.
    static QList<Error> pending;
    for (const Error& e : pending)
        if (e.message() == error.message())
            return;
    pending.append(error);
    // Only the first error of a batch posts the report; later ones just join the list that the
    // report will read.
    if (pending.size() == 1)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // The list is emptied before reporting, so an error raised while reporting starts
                // a new batch and posts its own report.
                const QList<Error> errors = std::exchange(pending, {});
                for (const Error& e : errors)
                    reportError(e);
            },
            Qt::QueuedConnection);
}

FieldLink::FieldLink(Handler handler) : handler_(std::move(handler)) {}

FieldLink::~FieldLink()
{
    // Removing the observer stops the source from notifying a destroyed link.
    if (source_)
        source_->removeObserver(this);
}

void FieldLink::setDataSource(DataSource* source, bool announce)
{
    // Setting the same source again neither registers twice nor announces anything.
    if (source == source_)
        return;
    if (source_)
        source_->removeObserver(this);
    source_ = source;
    if (source_)
        source_->addObserver(this);
    if (announce)
        handler_(DataEvent::ActiveChanged, 0);
}

void FieldLink::setDataSourceName(const QString& name)
{
    // An empty name, or no DataModule2, gives nullptr, which detaches the link.
    setDataSource(DataModule2 && !name.isEmpty() ? DataModule2->dataSource(name) : nullptr);
}

QString FieldLink::dataSourceName() const { return source_ ? source_->name() : QString(); }

Field* FieldLink::field() const
{
    Cursor* c = cursor();
    // A closed cursor gives nullptr even when the field name is known.
    return c && c->active() ? c->findField(fieldName_) : nullptr;
}

bool FieldLink::editing() const
{
    Cursor* c = cursor();
    return c && (c->state() == Cursor::State::Edit || c->state() == Cursor::State::Insert);
}

void FieldLink::dataEvent(DataEvent event, int info) { handler_(event, info); }
