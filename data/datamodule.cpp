// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "datamodule.h"

#include "engine.h"
#include "error.h"
#include "pgstore.h"

#include <QFile>


// Set elsewhere; the destructor resets it only when it still points at the module being destroyed.
TDataModule2* DataModule2 = nullptr;

namespace {
// Every topic table has two fields: the name field given here, then ACIKLAMA as memo. The
// constructor relies on the name field being first.
QList<FieldDef> topic(const char* nameField)
{
    return {{QString::fromLatin1(nameField), FieldKind::WideString},
            {QStringLiteral("ACIKLAMA"), FieldKind::Memo}};
}
}

// The environment variable KESTUVA_DATABASE wins when it is not blank after trimming. Otherwise
// the first line of the settings file that is not empty and does not start with '#' names a
// server. Example: "# comment", then "  db=x  ", gives server("db=x").
ContentSource ContentSource::configured(const QString& settingsFile)
{
    const QString chosen = qEnvironmentVariable("KESTUVA_DATABASE").trimmed();
    if (!chosen.isEmpty())
        return server(chosen);
    // A settings file that is missing or cannot be read falls through to the default file, like
    // one holding only comments.
    QFile settings(settingsFile);
    if (settings.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!settings.atEnd()) {
            const QString line = QString::fromUtf8(settings.readLine()).trimmed();
            if (!line.isEmpty() && !line.startsWith(u'#'))
                return server(line);
        }
    }
    return file(QStringLiteral("kestuva.dat"));
}

namespace {
// A server source gets a PgStore; any other kind gets the file engine.
std::unique_ptr<Store> storeFor(const ContentSource& source)
{
    if (source.kind == ContentSource::Kind::Server)
        return std::make_unique<PgStore>();
    return std::make_unique<Engine>();
}
}

TDataModule2::TDataModule2() : TDataModule2(ContentSource::configured()) {}

TDataModule2::TDataModule2(const QString& fileName, QObject* parent)
    : TDataModule2(ContentSource::file(fileName), parent)
{
}

// os is built on *store_, and members are initialized in declaration order, so store_ must be
// declared before os. Each data source takes its cursor's address. devlett alone sorts its
// snapshot by DEVLET when it opens.
TDataModule2::TDataModule2(const ContentSource& source, QObject* parent)
    : QObject(parent),
      store_(storeFor(source)),
      os(*store_),
      padisaht(QStringLiteral("padisaht"), QStringLiteral("PADISAH"),
               {{QStringLiteral("KODU"), FieldKind::Integer},
                {QStringLiteral("ADI"), FieldKind::WideString},
                {QStringLiteral("BABASI"), FieldKind::WideString},
                {QStringLiteral("ANNESI"), FieldKind::WideString},
                {QStringLiteral("DOGUMU"), FieldKind::WideString},
                {QStringLiteral("OLUMU"), FieldKind::WideString},
                {QStringLiteral("SALTANATI"), FieldKind::WideString},
                {QStringLiteral("ACIKLAMA"), FieldKind::Memo},
                {QStringLiteral("FOTO"), FieldKind::Blob}}),
      padisahd(QStringLiteral("padisahd"), &padisaht),
      donemt(QStringLiteral("donemt"), QStringLiteral("DONEM"), topic("DONEM")),
      donemd(QStringLiteral("donemd"), &donemt),
      kronot(QStringLiteral("kronot"), QStringLiteral("KRONOLOJI"), topic("KRONOLOJI")),
      kronod(QStringLiteral("kronod"), &kronot),
      olayt(QStringLiteral("olayt"), QStringLiteral("ONEMLIOLAY"), topic("OLAY")),
      olayd(QStringLiteral("olayd"), &olayt),
      savast(QStringLiteral("savast"), QStringLiteral("SAVASLAR"), topic("SAVAS")),
      savasd(QStringLiteral("savasd"), &savast),
      antlasmat(QStringLiteral("antlasmat"), QStringLiteral("ANTLASMA"), topic("ANLASMA")),
      antlasmad(QStringLiteral("antlasmad"), &antlasmat),
      kisilert(QStringLiteral("kisilert"), QStringLiteral("KISILER"), topic("KISI")),
      devlett(QStringLiteral("devlett"), QStringLiteral("DEVLET"), topic("DEVLET"),
              QStringLiteral("DEVLET")),
      kisilerd(QStringLiteral("kisilerd"), &kisilert),
      devletd(QStringLiteral("devletd"), &devlett),
      fileName_(source.where)
{
    // The loop skips padisaht, so it gets search indexes only at its first locate.
    setObjectName(QStringLiteral("DataModule2"));
    // The name field of every topic table, which its window's lookup box searches.
    for (Cursor* c : {&donemt, &kronot, &olayt, &savast, &antlasmat, &kisilert, &devlett})
        c->addSearchField(c->fields().front()->fieldName());
}

// Only a file source is opened ahead; a server source is left alone.
void TDataModule2::openAhead(const QString& settingsFile)
{
    const ContentSource source = ContentSource::configured(settingsFile);
    if (source.kind == ContentSource::Kind::File)
        Engine::openAhead(source.where);
}

void TDataModule2::dropAhead() { Engine::dropAhead(); }

// Exceptions that are neither Error nor std::exception are not caught by report and leave build.
void TDataModule2::build()
{
    // Loading: the connection, then each cursor; a failure is reported and the
    // next component still loads.
    auto report = [](auto&& load) {
        try {
            load();
        } catch (const Error& e) {
            reportError(e);
        } catch (const std::exception& e) {
            reportError(Error(ErrorKind::Generic, QString::fromLocal8Bit(e.what())));
        }
    };
    report([this] { os.open(fileName_); });
    // When the store failed to open, openAll still runs on one thread. Each cursor's failure is
    // rethrown inside report, so it is reported like a load failure, in cursors() order.
    Cursor::openAll(os, fileName_, cursors(), os.isOpen() ? os.readThreads() : 1,
                    [&](std::exception_ptr error) { report([error] { std::rethrow_exception(error); }); });
}

// Cursors close in the reverse of cursors() order, and the store closes last.
TDataModule2::~TDataModule2()
{
    const QList<Cursor*> all = cursors();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->close();
    os.close();
    if (DataModule2 == this)
        DataModule2 = nullptr;
}

// The order here is the order in which openAll opens cursors and reports failures, and the order
// in which storePendingEdits stores edits.
QList<Cursor*> TDataModule2::cursors() const
{
    auto* self = const_cast<TDataModule2*>(this);
    return {&self->padisaht, &self->donemt, &self->kronot, &self->olayt,
            &self->savast, &self->antlasmat, &self->kisilert, &self->devlett};
}

DataSource* TDataModule2::dataSource(const QString& name) const
{
    auto* self = const_cast<TDataModule2*>(this);
    for (DataSource* d : {&self->padisahd, &self->donemd, &self->kronod, &self->olayd,
                          &self->savasd, &self->antlasmad, &self->kisilerd, &self->devletd})
        if (d->name() == name)
            return d;
    return nullptr;
}

Cursor* TDataModule2::cursor(const QString& name) const
{
    for (Cursor* c : cursors())
        if (c->name() == name)
            return c;
    return nullptr;
}

// An object name is a cursor name followed by a field name. findField ignores case, so the second
// test makes the match exact. Example: "padisahtKODU" gives KODU, but "padisahtkodu" gives
// nullptr.
Field* TDataModule2::field(const QString& objectName) const
{
    for (Cursor* c : cursors())
        if (objectName.startsWith(c->name()))
            if (Field* f = c->findField(objectName.mid(c->name().size())))
                if (f->fieldName() == objectName.mid(c->name().size()))
                    return f;
    return nullptr;
}

// Only cursors in edit or insert are touched. A refused store is reported, its cursor keeps its
// edit, and the other cursors are still stored before the store finishes its writes.
void TDataModule2::storePendingEdits(bool ends)
{
    for (Cursor* c : cursors()) {
        if (c->state() != Cursor::State::Edit && c->state() != Cursor::State::Insert)
            continue;
        try {
            c->checkBrowseMode();
        } catch (const Error& e) {
            reportError(e);
        }
    }
    if (os.isOpen())
        os.finishWrites(ends);
}

// Each changed field of each editing cursor gives one entry, such as "padisaht (KODU 12): ADI =
// Osman". The store's own unwritten changes follow.
QStringList TDataModule2::unstoredEdits() const
{
    QStringList entries;
    for (const Cursor* c : cursors()) {
        if (c->state() != Cursor::State::Edit && c->state() != Cursor::State::Insert)
            continue;
        const Field* first = c->fields().front().get();
        // valueAt gives the stored value, not the pending one, so a row whose first field was
        // edited is still named by its old value.
        const QString row = c->state() == Cursor::State::Insert || c->currentIndex() < 0
            ? QStringLiteral("new row")
            : first->fieldName() + u' ' + c->valueAt(c->currentIndex(), first->index()).toString();
        for (int index : c->changedFields()) {
            const Field* f = c->fields().at(index).get();
            // Bytes are shown only by their count.
            const QString value = f->kind() == FieldKind::Blob
                ? QStringLiteral("%1 bytes").arg(f->asBytes().size())
                : f->asString();
            entries.append(QStringLiteral("%1 (%2): %3 = %4").arg(c->name(), row, f->fieldName(), value));
        }
    }
    return entries + os.unwrittenChanges();
}
