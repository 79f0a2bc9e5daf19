// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cursor.h"
#include "datasource.h"
#include "store.h"

#include <QObject>
#include <QString>

#include <memory>

// Where the content is: a content file, or a database on a PostgreSQL server.
struct ContentSource {
    enum class Kind { File,
                      Server };
    Kind kind = Kind::File;
    QString where;   // the file's name, or a libpq connection string, URI or "service=..."

    static ContentSource file(const QString& name) { return {Kind::File, name}; }
    static ContentSource server(const QString& conninfo) { return {Kind::Server, conninfo}; }
    // The user's choice (the environment variable KESTUVA_DATABASE), else
    // the machine's (the first line of `settingsFile` that is neither empty
    // nor a # comment), else the file kestuva.dat in the current folder.
    static ContentSource configured(const QString& settingsFile = QStringLiteral(KESTUVA_DATABASE_SETTING));
};

// The data module: the connection `os`, one shared cursor per content table and
// one data source per cursor. build() opens the database and the cursors; each
// failure is reported (reportError) and loading goes on.
class TDataModule2 : public QObject {
    Q_OBJECT
    std::unique_ptr<Store> store_;   // before `os`, which refers to it

public:
    // The content configured (ContentSource::configured).
    TDataModule2();
    explicit TDataModule2(const QString& fileName, QObject* parent = nullptr);
    explicit TDataModule2(const ContentSource& source, QObject* parent = nullptr);
    void build();
    // Begins opening the configured content on another thread, for the data
    // module made later (a content file; a server is reached when it is made).
    static void openAhead(const QString& settingsFile = QStringLiteral(KESTUVA_DATABASE_SETTING));
    // Closes that file again when no data module is made after all.
    static void dropAhead();
    // Closes the cursors, last created first, then the connection.
    ~TDataModule2() override;

    // Components by name ("devletd", "devlett"), fields by object name ("padisahtKODU").
    DataSource* dataSource(const QString& name) const;
    Cursor* cursor(const QString& name) const;
    Field* field(const QString& objectName) const;
    QList<Cursor*> cursors() const;   // in creation order

    // Stores, as a move would, every pending edit (the controls first hand over
    // what they hold). A refused store is reported; the others still go on.
    // Then what was stored while the file's image was copied is committed:
    // the copy is stopped first when the program `ends`, else waited for.
    void storePendingEdits(bool ends = true);
    // What is still pending after storePendingEdits (a store was refused), one
    // entry per changed field: "<cursor> (<first field> <its stored value>):
    // <field> = <value>"; a new row reads "(new row)", bytes give their count.
    // Then what was stored while the image was copied and could not be
    // committed, the same way with the table's name for the cursor's.
    QStringList unstoredEdits() const;

    // The connection: the content file's engine or the server's (nothing
    // outside data/ knows which engine stands behind it).
    Store& os;
    Cursor padisaht;
    DataSource padisahd;
    Cursor donemt;
    DataSource donemd;
    Cursor kronot;
    DataSource kronod;
    Cursor olayt;   // created after its data source; opens in this place
    DataSource olayd;
    Cursor savast;
    DataSource savasd;
    Cursor antlasmat;
    DataSource antlasmad;
    Cursor kisilert;
    Cursor devlett;
    DataSource kisilerd;
    DataSource devletd;

private:
    QString fileName_;
};

// The program-wide reference to the data module; empty until it is built.
extern TDataModule2* DataModule2;
