// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "datamodule.h"
#include "error.h"
#include "testdatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace datatest {

// Collects every reported error's message while it lives.
class ErrorLog {
public:
    ErrorLog();
    ~ErrorLog();
    QStringList messages;

private:
    ErrorHandler previous_;
};

// A plain observer that writes every notice into a shared log as
// "<tag>:<Event>" or "<tag>:<Event>(<info>)". It can hold "typed" input that
// it hands to a field when told to (UpdateRecord), as an edit control does.
class Recorder : public DataObserver {
public:
    Recorder(QString tag, QStringList* log) : tag_(std::move(tag)), log_(log) {}
    ~Recorder() override;
    // Observes a data source until the recorder goes away.
    void watch(DataSource* source);
    void unwatch();   // before the data sources go away
    void dataEvent(DataEvent event, int info) override;

    Field* pendingField = nullptr;
    QString pendingText;
    bool hasPending = false;

private:
    QString tag_;
    QStringList* log_;
    QList<DataSource*> sources_;
};

QString eventName(DataEvent event, int info);

// The content schema with the given rows in DONEM and DEVLET (name, description
// "<name> hakkında") and a LOG table that triggers fill with every write to
// DONEM and DEVLET ("U DONEM Ankara", "I ...", "D ...").
QString schemaWithTopicRows(const QStringList& names);

// The content schema with one table made by `create` (SQL that may add rows,
// triggers, ...) in place of the content schema's.
QString schemaWith(const QString& table, const QString& create);

// A built data module on a database file, with errors collected; its image
// complete (as the event loop makes it once copied), or else still copying.
std::unique_ptr<TDataModule2> buildModule(const QString& path, ErrorLog* errors = nullptr,
                                          int busyTimeoutMs = -1, bool settled = true);

// The names (field 0) of a cursor's rows in its order.
QStringList rowNames(const Cursor& cursor);
// Name and description of the current row: "Ankara|Ankara hakkında".
QString current(const Cursor& cursor);

// One step on a cursor, written as text ("next", "moveBy -2", "recNo 3",
// "locate Ankara", "prefix an", "edit", "set <description>", "post", "cancel",
// "delete", "first", "last", "clear" (description to null), "setName <name>",
// "recNo?", "count"). Returns the step's result ("" when it has none):
// moves give the rows moved, locates "found"/"not found". Errors pass on.
QString step(Cursor& cursor, const QString& op);
// Runs steps until one raises; returns that error's message, or "" when none did.
QString steps(Cursor& cursor, const QStringList& ops, QString* lastResult = nullptr);

QString stateName(Cursor::State state);

QByteArray fileBytes(const QString& path);

}
