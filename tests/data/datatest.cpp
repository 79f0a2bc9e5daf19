// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "datatest.h"

#include <QFile>
#include <QRegularExpression>

namespace datatest {

ErrorLog::ErrorLog()
{
    // setErrorHandler returns the handler it replaces, which is kept so the destructor can put it
    // back.
    previous_ = setErrorHandler([this](const Error& e) { messages.append(e.message()); });
}

// Putting the previous handler back lets nested logs unwind in reverse order.
ErrorLog::~ErrorLog() { setErrorHandler(std::move(previous_)); }

// Only DataSetScrolled and FieldChanged include their info value in the name.
QString eventName(DataEvent event, int info)
{
    switch (event) {
    case DataEvent::ActiveChanged: return QStringLiteral("ActiveChanged");
    case DataEvent::DataSetChanged: return QStringLiteral("DataSetChanged");
    case DataEvent::DataSetScrolled: return QStringLiteral("DataSetScrolled(%1)").arg(info);
    case DataEvent::RecordChanged: return QStringLiteral("RecordChanged");
    case DataEvent::FieldChanged: return QStringLiteral("FieldChanged(%1)").arg(info);
    case DataEvent::UpdateState: return QStringLiteral("UpdateState");
    case DataEvent::CheckBrowseMode: return QStringLiteral("CheckBrowseMode");
    case DataEvent::UpdateRecord: return QStringLiteral("UpdateRecord");
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral("?");
}

Recorder::~Recorder() { unwatch(); }

void Recorder::unwatch()
{
    // Clearing the list makes a second call, such as the destructor's after an explicit unwatch,
    // do nothing.
    for (DataSource* source : sources_)
        source->removeObserver(this);
    sources_.clear();
}

void Recorder::watch(DataSource* source)
{
    source->addObserver(this);
    sources_.append(source);
}

void Recorder::dataEvent(DataEvent event, int info)
{
    // With no log nothing is written; with an empty tag the event name stands alone.
    if (log_)
        log_->append(tag_.isEmpty() ? eventName(event, info) : tag_ + u':' + eventName(event, info));
    // The flag is cleared before setValue so that an UpdateRecord raised while setting cannot hand
    // the same text over again; the text is handed over once per hasPending.
    if (event == DataEvent::UpdateRecord && hasPending && pendingField) {
        hasPending = false;
        pendingField->setValue(pendingText);
    }
}

QString schemaWithTopicRows(const QStringList& names)
{
    // The whole script runs as one transaction, from BEGIN to the COMMIT at the end.
    QString sql = QStringLiteral("BEGIN;") + testsupport::contentSchema();
    sql += QStringLiteral("CREATE TABLE LOG (OP TEXT);");
    // Each table's name column has the table's own name, so old.DONEM is a DONEM row's name.
    // ifnull lets an insert with a null name still log "I DONEM ".
    for (const char* t : {"DONEM", "DEVLET"}) {
        const QString table = QLatin1String(t);
        sql += QStringLiteral(
                   "CREATE TRIGGER %1_U AFTER UPDATE ON %1 BEGIN INSERT INTO LOG VALUES ('U %1 ' || old.%1); END;"
                   "CREATE TRIGGER %1_I AFTER INSERT ON %1 BEGIN INSERT INTO LOG VALUES ('I %1 ' || ifnull(new.%1, '')); END;"
                   "CREATE TRIGGER %1_D AFTER DELETE ON %1 BEGIN INSERT INTO LOG VALUES ('D %1 ' || old.%1); END;")
                   .arg(table);
        for (const QString& name : names) {
            QString quoted = name;
            // Single quotes are doubled for the SQL literal: O'Neil becomes 'O''Neil'.
            quoted.replace(u'\'', QStringLiteral("''"));
            sql += QStringLiteral("INSERT INTO %1 (%1, ACIKLAMA) VALUES ('%2', '%2 hakkında');")
                       .arg(table, quoted);
        }
    }
    // The writes that made the file are not the program's.
    sql += QStringLiteral("DELETE FROM LOG; COMMIT;");
    return sql;
}

QString schemaWith(const QString& table, const QString& create)
{
    QString sql = testsupport::contentSchema();
    // The pattern runs from "CREATE TABLE <table> (" to the first ")" directly followed by ";".
    // Without a match the schema comes back unchanged. Unlike schemaWithTopicRows, no BEGIN or
    // COMMIT is added.
    sql.replace(QRegularExpression(QStringLiteral("CREATE TABLE %1 \\([^;]*\\);").arg(table)), create);
    return sql;
}

std::unique_ptr<TDataModule2> buildModule(const QString& path, ErrorLog* errors, int busyTimeoutMs, bool settled)
{
    // A log made here is destroyed on return, so its handler collects errors only during build and
    // settle before the previous handler is restored.
    std::unique_ptr<ErrorLog> own;
    if (!errors) {
        own = std::make_unique<ErrorLog>();
        errors = own.get();
    }
    auto module = std::make_unique<TDataModule2>(path);
    // A negative timeout leaves the module's own busy timeout.
    if (busyTimeoutMs >= 0)
        module->os.setBusyTimeout(busyTimeoutMs);
    module->build();
    // Without settle the module is returned while its image may still be copying.
    if (settled)
        module->os.settle();
    return module;
}

QStringList rowNames(const Cursor& cursor)
{
    QStringList names;
    // An inactive cursor gives an empty list.
    if (!cursor.active())
        return names;
    for (int i = 0; i < cursor.recordCount(); ++i)
        names.append(cursor.valueAt(i, 0).toString());
    return names;
}

QString current(const Cursor& cursor)
{
    // A row being inserted is shown even while the current index is negative.
    if (cursor.currentIndex() < 0 && cursor.state() != Cursor::State::Insert)
        return QStringLiteral("-");
    return cursor.fieldValue(0).toString() + u'|'
        + cursor.fieldValue(cursor.findField(QStringLiteral("ACIKLAMA"))->index()).toString();
}

QString step(Cursor& cursor, const QString& op)
{
    // Only the first space splits: arg is everything after it, so "prefix Satır 09" searches for
    // "Satır 09".
    const QString verb = op.section(u' ', 0, 0);
    const QString arg = op.section(u' ', 1);
    // The comma expressions run the action and then return an empty result.
    if (verb == u"next")
        return cursor.next(), QString();
    if (verb == u"prior")
        return cursor.prior(), QString();
    if (verb == u"moveBy")
        return QString::number(cursor.moveBy(arg.toInt()));
    if (verb == u"first")
        return cursor.first(), QString();
    if (verb == u"last")
        return cursor.last(), QString();
    if (verb == u"recNo")
        return cursor.setRecNo(arg.toInt()), QString();
    if (verb == u"locate")
        return cursor.locate(cursor.fields().front()->fieldName(), arg) ? QStringLiteral("found")
                                                                        : QStringLiteral("not found");
    if (verb == u"prefix")
        return cursor.locatePrefix(cursor.fields().front()->fieldName(), arg) ? QStringLiteral("found")
                                                                              : QStringLiteral("not found");
    if (verb == u"edit")
        return cursor.edit(), QString();
    if (verb == u"setName")
        return cursor.setFieldValue(0, arg), QString();
    if (verb == u"recNo?")
        return QString::number(cursor.recNo());
    if (verb == u"count")
        return QString::number(cursor.recordCount());
    if (verb == u"clear")
        return cursor.fieldByName(QStringLiteral("ACIKLAMA"))->clear(), QString();
    if (verb == u"set")
        return cursor.fieldByName(QStringLiteral("ACIKLAMA"))->setValue(arg), QString();
    if (verb == u"post")
        return cursor.post(), QString();
    if (verb == u"cancel")
        return cursor.cancel(), QString();
    if (verb == u"delete")
        return cursor.remove(), QString();
    // An unknown verb ends the whole test run rather than raising an Error.
    qFatal("unknown step %s", qPrintable(op));
}

// lastResult ends up holding the result of the last step that succeeded. Steps after a failing one
// never run.
QString steps(Cursor& cursor, const QStringList& ops, QString* lastResult)
{
    for (const QString& op : ops) {
        try {
            const QString r = step(cursor, op);
            if (lastResult)
                *lastResult = r;
        } catch (const Error& e) {
            return e.message();
        }
    }
    return {};
}

QString stateName(Cursor::State state)
{
    switch (state) {
    case Cursor::State::Inactive: return QStringLiteral("inactive");
    case Cursor::State::Browse: return QStringLiteral("browse");
    case Cursor::State::Edit: return QStringLiteral("edit");
    case Cursor::State::Insert: return QStringLiteral("insert");
    }
    // Reached only for a value outside the listed states.
    return {};
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}
