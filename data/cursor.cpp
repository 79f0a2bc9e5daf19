// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cursor.h"

#include "datasource.h"
#include "error.h"
#include "turkish.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// A null stored value becomes an invalid QVariant, which Field::isNull reports as null. An Integer
// field holding a non-integer value goes through its text, so "12" reads as 12 and non-numeric
// text reads as 0.
QVariant toFieldVariant(const Value& v, FieldKind kind)
{
    if (v.isNull())
        return {};
    switch (kind) {
    case FieldKind::Integer:
        return v.type() == Value::Type::Integer ? QVariant(v.toInteger())
                                                : QVariant(v.toString().toLongLong());
    case FieldKind::WideString:
    case FieldKind::Memo:
        return v.toString();
    case FieldKind::Blob:
        // Numbers stored in a Blob-kind field come back as the UTF-8 bytes of their text. For
        // example, 3.5 gives the bytes "3.5".
        return v.type() == Value::Type::Integer || v.type() == Value::Type::Real
            ? QVariant(v.toString().toUtf8())
            : QVariant(v.detachedBytes());
    }
    return {};
}

// An invalid or null QVariant gives a null Value, so clearing a field writes NULL. Text set on an
// Integer field becomes its toLongLong() value, which is 0 when the text is not a number.
Value fromFieldVariant(const QVariant& v, FieldKind kind)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (kind) {
    case FieldKind::Integer:
        return Value::integer(v.toLongLong());
    case FieldKind::WideString:
    case FieldKind::Memo:
        return Value::text(v.toString());
    case FieldKind::Blob:
        return Value::bytes(v.toByteArray());
    }
    return {};
}

}   // namespace

// ---- Field ---------------------------------------------------------------

Field::Field(Cursor* cursor, int index, FieldDef def) : cursor_(cursor), index_(index), def_(std::move(def)) {}

// The cursor's name and the field's name are joined with no separator.
QString Field::objectName() const { return cursor_->name() + def_.name; }
QVariant Field::value() const { return cursor_->fieldValue(index_); }
bool Field::isNull() const { return !value().isValid(); }
QString Field::asString() const { return value().toString(); }
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Byte-array values are returned as they are; any other value is returned as the UTF-8 of its
    // text.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}
void Field::setValue(const QVariant& value) { cursor_->setFieldValue(index_, value); }
const Error* Field::readError() const { return cursor_->readError(index_); }
std::optional<Error> Field::takeReadError() const { return cursor_->takeReadError(index_); }

// ---- Cursor --------------------------------------------------------------

Cursor::Cursor(QString name, QString tableName, const QList<FieldDef>& fields, QString orderField)
    : name_(std::move(name)), table_(std::move(tableName)), orderField_(std::move(orderField))
{
    // Each Field's index is its position in fields_, and every per-field lookup uses that index.
    // Owning the fields through unique_ptr keeps Field pointers valid while the vector grows.
    for (const FieldDef& def : fields)
        fields_.push_back(std::make_unique<Field>(this, int(fields_.size()), def));
}

Cursor::~Cursor() = default;

// Always throws, so callers such as fieldByName need no return after it.
void Cursor::raise(const QString& message) const
{
    throw Error(ErrorKind::Database, name_ + QStringLiteral(": ") + message);
}

void Cursor::requireActive() const
{
    if (state_ == State::Inactive)
        raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Cursor::notify(DataEvent event, int info)
{
    // The loop runs over a copy, so a source that attaches or detaches inside its dataEvent does
    // not disturb the loop.
    const QList<DataSource*> sources = sources_;
    for (DataSource* source : sources)
        source->dataEvent(event, info);
}

void Cursor::setState(State state)
{
    // Setting the same state again changes nothing: modified_ is kept and no UpdateState is sent.
    if (state_ == state)
        return;
    state_ = state;
    modified_ = false;
    notify(DataEvent::UpdateState);
}

void Cursor::attach(DataSource* source)
{
    // A source attached twice is kept once, so it still gets each event only once.
    if (!sources_.contains(source))
        sources_.append(source);
}

void Cursor::detach(DataSource* source) { sources_.removeAll(source); }

// Tells the write listener about a stored or deleted row. The listener gets no id when the layout
// has no rowid name.
void Cursor::written(qint64 rowid)
{
    if (!writeListener_)
        return;
    const std::optional<qint64> id = layout_.rowidName.isEmpty() ? std::nullopt : std::optional<qint64>(rowid);
    // Told once the write is in the file, which a write made during the
    // image's copy is only when the copy is complete.
    auto tell = [this, id, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired() && writeListener_)
            writeListener_(*this, id);
    };
    // store_ is set by finishOpen and cleared by dropSnapshot. With no store, the listener is told
    // at once.
    if (store_)
        store_->whenCommitted(tell);
    else
        tell();
}

// Names are compared without regard to case, and the first field that matches wins.
Field* Cursor::findField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* Cursor::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return f;
    raise(QStringLiteral("Field '%1' not found").arg(name));
}

// Does nothing for an open cursor. Otherwise it opens through openAll with one thread and rethrows
// that cursor's failure to the caller.
void Cursor::open(Store& store, const QString& fileName)
{
    if (active())
        return;
    openAll(store, fileName, {this}, 1, [](std::exception_ptr error) { std::rethrow_exception(error); });
}

// Cursors that are already active are skipped. errors runs parallel to opening. A cursor that
// fails to prepare is left out of the read. For each failed cursor, in order, the partial snapshot
// is dropped before failed is called with that cursor's error.
void Cursor::openAll(Store& store, const QString& fileName, const QList<Cursor*>& cursors, int threads,
                     const std::function<void(std::exception_ptr)>& failed)
{
    // Each cursor's layout (opening the store first if needed), then one
    // snapshot of all their tables, each adopted as soon as it is read (on
    // any thread), then what needs the store's thread.
    std::vector<Cursor*> opening;
    std::vector<std::exception_ptr> errors;
    for (Cursor* c : cursors) {
        if (c->active())
            continue;
        opening.push_back(c);
        errors.emplace_back();
        try {
            c->prepareOpen(store, fileName);
        } catch (...) {
            errors.back() = std::current_exception();
        }
    }
    std::vector<TableRequest> requests;
    std::vector<std::size_t> asked;   // by request: its place in `opening`
    for (std::size_t i = 0; i < opening.size(); ++i)
        if (!errors[i]) {
            requests.push_back({&opening[i]->layout_, &opening[i]->atOnce_});
            asked.push_back(i);
        }
    // The callback may run on other threads. Each call changes only the cursor that asked for
    // request r, and read holds one error slot per request.
    const std::vector<std::exception_ptr> read = store.readSnapshot(
        requests, threads, [&](std::size_t r, TableSnapshot&& table) { opening[asked[r]]->adoptRows(std::move(table)); });
    for (std::size_t r = 0; r < asked.size(); ++r)
        errors[asked[r]] = read[r];
    for (std::size_t i = 0; i < opening.size(); ++i) {
        Cursor* c = opening[i];
        if (!errors[i]) {
            try {
                c->finishOpen(store);
                continue;
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
        c->dropSnapshot();
        failed(errors[i]);
    }
}

// Binds each field to the column of the same name, compared without regard to case and skipping
// Unknown-kind columns. It checks the kinds with accepts(), then asks the store for a layout of
// the bound columns. For example, a WideString field on a BIGINT column is refused with
// "expecting: WideString actual: LargeInt".
void Cursor::prepareOpen(Store& store, const QString& fileName)
{
    try {
        if (!store.isOpen())
            store.open(fileName);
        const std::vector<ColumnInfo> columns = store.columns(table_);
        QStringList bound;
        for (const auto& f : fields_) {
            auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo& c) {
                return c.kind != ColumnKind::Unknown
                    && c.name.compare(f->fieldName(), Qt::CaseInsensitive) == 0;
            });
            // raise() throws, so the iterator is only used below when a column was found.
            if (it == columns.end())
                raise(QStringLiteral("Field '%1' not found").arg(f->fieldName()));
            if (!accepts(f->kind(), it->kind))
                raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                          .arg(f->fieldName(), fieldKindName(f->kind()), kindName(it->kind)));
            bound.append(it->name);
        }
        // The bound names are in field order, and stored() and copyColumns() read field i's value
        // at layout position i.
        layout_ = store.layout(table_, bound);
        // Integers and sized text are read now (names to list, sort and
        // search); long text and bytes when first read.
        atOnce_.clear();
        for (const auto& f : fields_)
            atOnce_.push_back(f->kind() == FieldKind::Integer || f->kind() == FieldKind::WideString);
    } catch (...) {
        // A cursor that fails here keeps no layout or store before the error is rethrown.
        dropSnapshot();
        throw;
    }
}

// A snapshot comes in one of two shapes. With no rowid name, every row is kept whole and columns_
// is emptied. Otherwise rows hold only rowids, and columns_ holds one shared vector per field read
// at once. It is padded to the field count so that columns_[f] exists for every field, as a null
// entry for deferred fields.
void Cursor::adoptRows(TableSnapshot snapshot)
{
    rows_.clear();
    indexes_.clear();
    lastRead_.reset();
    reader_ = std::move(snapshot.reader);
    if (layout_.rowidName.isEmpty()) {
        rows_.reserve(snapshot.rows.size());
        for (SnapshotRow& row : snapshot.rows)
            rows_.push_back({row.rowid, std::make_unique<SnapshotRow>(std::move(row))});
        columns_.clear();
    } else {
        rows_.resize(snapshot.rowids.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            rows_[i].rowid = snapshot.rowids[i];
        columns_.clear();
        for (std::vector<Value>& column : snapshot.columns)
            columns_.push_back(std::make_shared<std::vector<Value>>(std::move(column)));
        columns_.resize(fields_.size());
    }
    // What reads only values read at once can be done on any thread; the
    // rest waits for the reader (finishOpen).
    if (!orderField_.isEmpty()) {
        // The rows are sorted here only when the order field's values are already in memory;
        // otherwise finishOpen sorts them.
        if (const int f = fieldByName(orderField_)->index(); readAtOnce(f))
            sortRows(f);
    }
    // Search indexes hold row positions, so they are built only once the rows are in their final
    // order. Integer fields are skipped because locateIn scans them directly.
    if (orderField_.isEmpty() || indexes_.count(fieldByName(orderField_)->index()))
        for (const QString& name : searchFields_)
            if (const Field* f = findField(name); f && f->kind() != FieldKind::Integer && readAtOnce(f->index()))
                indexFor(f->index());
}

// Completes whatever adoptRows could not do, because it needs the reader. indexFor returns indexes
// that already exist rather than rebuilding them. The cursor is then placed on its first row.
void Cursor::finishOpen(Store& store)
{
    if (!orderField_.isEmpty())
        if (const int f = fieldByName(orderField_)->index(); !indexes_.count(f))
            sortRows(f);
    for (const QString& name : searchFields_)
        if (const Field* f = findField(name); f && f->kind() != FieldKind::Integer)
            indexFor(f->index());
    store_ = &store;
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    // The state is set directly rather than through setState, so the sources are sent
    // ActiveChanged alone, not UpdateState as well.
    state_ = State::Browse;
    modified_ = false;
    notify(DataEvent::ActiveChanged);
}

// Releases everything read from the store. state_, current_ and the bof and eof flags are left for
// the caller to set.
void Cursor::dropSnapshot()
{
    rows_.clear();
    columns_.clear();
    atOnce_.clear();
    reader_.reset();
    lastRead_.reset();
    indexes_.clear();
    layout_ = {};
    store_ = nullptr;
}

// With no rowid name every row is whole, so every field counts as being in memory.
bool Cursor::readAtOnce(int field) const
{
    return layout_.rowidName.isEmpty() || atOnce_[size_t(field)];
}

// sortedBy already breaks ties by position, that is, by file order. Each run of keys that compare
// equal is then stably re-sorted by raw UTF-16 text. For example, "Ali" comes before "ali" because
// 'A' (0x41) is below 'a' (0x61).
void Cursor::sortRows(int f)
{
    // Ascending by the field; texts equal but for letter case by their code
    // units, then in the file's order. The field's search index is then in
    // place already: its order is the cursor's.
    SortIndex index = sortedBy(f);
    // Rows of equal keys: by their texts' code units, then as they were.
    for (auto run = index.order.begin(); run != index.order.end();) {
        auto end = std::find_if(run + 1, index.order.end(), [&](int row) {
            const turkish::KeyHead& a = index.heads[size_t(row)];
            const turkish::KeyHead& b = index.heads[size_t(*run)];
            if (turkish::compareParts(a, b) != 0)
                return true;
            // When both heads are whole, equal parts mean equal keys, so keyOf, which rebuilds a
            // key from text, is never called for them.
            return !(a.whole && b.whole) && index.keyOf(row) != index.keyOf(*run);
        });
        if (end - run > 1) {
            std::vector<std::pair<QString, int>> texts;
            for (auto it = run; it != end; ++it)
                texts.emplace_back(textOf(*it, f), *it);
            std::stable_sort(texts.begin(), texts.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 0; i < texts.size(); ++i)
                run[ptrdiff_t(i)] = texts[i].second;
        }
        run = end;
    }
    // from[i] is the old position of the row that now belongs at i. Rows, heads and in-memory
    // column values all move by it, and the index's order becomes the identity.
    const std::vector<int> from = index.order;
    std::vector<Row> sorted(rows_.size());
    std::vector<turkish::KeyHead> heads(rows_.size());
    for (size_t i = 0; i < from.size(); ++i) {
        sorted[i] = std::move(rows_[size_t(from[i])]);
        heads[i] = index.heads[size_t(from[i])];
        index.order[i] = int(i);
    }
    // At opening: no copy shares the values yet.
    for (std::shared_ptr<std::vector<Value>>& column : columns_) {
        // Deferred fields have null entries and are skipped; empty column vectors are skipped as
        // well.
        if (!column || column->empty())
            continue;
        std::vector<Value> moved(column->size());
        for (size_t i = 0; i < from.size(); ++i)
            moved[i] = std::move((*column)[size_t(from[i])]);
        *column = std::move(moved);
    }
    rows_ = std::move(sorted);
    index.heads = std::move(heads);
    lastRead_.reset();
    // adoptRows cleared indexes_, and finishOpen sorts only when no index exists for f, so this
    // emplace always adds a new entry.
    indexes_.emplace(f, std::move(index));
}

// Discards any pending edit without posting it and without a CheckBrowseMode notice, then sends a
// single ActiveChanged.
void Cursor::close()
{
    if (!active())
        return;
    state_ = State::Inactive;
    pending_.clear();
    changed_.clear();
    modified_ = false;
    dropSnapshot();
    current_ = -1;
    bof_ = eof_ = false;
    notify(DataEvent::ActiveChanged);
}

// A row being inserted into an empty cursor makes it count as non-empty, so controls show that
// row.
bool Cursor::isEmpty() const { return !active() || (rows_.empty() && state_ != State::Insert); }

// readError only reports deferred fields of the current row. So one unreadable value there makes
// the whole cursor refuse writes until another row is current.
bool Cursor::canModify() const
{
    if (!active() || !store_ || store_->isReadOnly())
        return false;
    for (size_t f = 0; f < fields_.size(); ++f)
        if (readError(int(f)))
            return false;
    return true;
}

int Cursor::recordCount() const
{
    requireActive();
    return int(rows_.size());
}

// Record numbers start at 1. The result is -1 while inserting or when there is no row.
int Cursor::recNo() const
{
    requireActive();
    if (state_ == State::Insert || current_ < 0)
        return -1;
    return current_ + 1;
}

// Ends any edit in progress. CheckBrowseMode and UpdateRecord let controls push their text through
// setFieldValue, which sets modified_. If store() throws, the cursor stays in Edit or Insert with
// its pending values, and the move that called this does not happen.
void Cursor::checkBrowseMode()
{
    requireActive();
    notify(DataEvent::CheckBrowseMode);
    if (state_ == State::Edit || state_ == State::Insert) {
        notify(DataEvent::UpdateRecord);
        // The controls were told both already: the post does not tell them again.
        if (modified_)
            store();
        else
            cancel();
    }
}

// On an empty cursor, current_ is -1 and bof and eof are both true.
void Cursor::first()
{
    checkBrowseMode();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    notify(DataEvent::DataSetChanged);
}

// On an empty cursor, current_ is -1 and bof is true as well as eof.
void Cursor::last()
{
    checkBrowseMode();
    current_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    notify(DataEvent::DataSetChanged);
}

// Returns the signed number of rows actually moved. For example, with 5 rows and current_ 3,
// moveBy(3) steps to 4, hits the end, sets eof_ and returns 1.
int Cursor::moveBy(int n)
{
    checkBrowseMode();
    // Right after first(), bof_ is true, so moveBy(-1) returns 0 without moving and without a
    // notice.
    if (n == 0 || (n > 0 && eof_) || (n < 0 && bof_))
        return 0;
    bof_ = eof_ = false;
    int moved = 0;
    const int count = int(rows_.size());
    if (n > 0) {
        while (moved < n) {
            if (current_ + 1 >= count) {
                eof_ = true;
                break;
            }
            ++current_;
            ++moved;
        }
    } else {
        while (moved > n) {
            if (current_ <= 0) {
                bof_ = true;
                break;
            }
            --current_;
            --moved;
        }
    }
    // A move that reaches an edge without moving, such as a step forward from the last row when
    // eof was still false, still sends the notice, with 0.
    notify(DataEvent::DataSetScrolled, moved);
    return moved;
}

// A record number out of range, or the one already current, is ignored with no notice.
void Cursor::setRecNo(int n)
{
    checkBrowseMode();
    if (n < 1 || n > int(rows_.size()) || n == current_ + 1)
        return;
    current_ = n - 1;
    bof_ = eof_ = false;
    notify(DataEvent::DataSetChanged);
}

QString Cursor::textOf(int row, int field) const { return stored(row, field).toString(); }

// The fast path applies only to rows not written since the snapshot and to fields held in memory
// as Text or Bytes. It decodes their UTF-8 straight into the caller's buffer, reusing its capacity
// from row to row. Every other case goes through textOf. The reference returned is to text.
const QString& Cursor::textInto(int row, int field, QString& text, QStringDecoder& decoder) const
{
    const Row& r = rows_[size_t(row)];
    if (!r.whole && atOnce_[size_t(field)]) {
        // Most names: decoded into the same room, row after row.
        const Value& v = (*columns_[size_t(field)])[size_t(row)];
        if (v.type() == Value::Type::Text || v.type() == Value::Type::Bytes) {
            const QByteArray& utf8 = v.rawBytes();
            // UTF-8 never decodes to more UTF-16 units than it has bytes, so this room is enough;
            // the text is then cut to what was written.
            text.resize(utf8.size());
            const QChar* end = decoder.appendToBuffer(text.data(), utf8);
            text.truncate(end - text.constData());
            return text;
        }
    }
    text = textOf(row, field);
    return text;
}

// Looks up a value in this order: a whole row, then the in-memory column, then the row read on
// demand. Only the last of these can touch the reader.
Value Cursor::stored(int row, int field) const
{
    const Row& r = rows_[size_t(row)];
    if (r.whole)
        return r.whole->values[size_t(field)];
    if (atOnce_[size_t(field)])
        return (*columns_[size_t(field)])[size_t(row)];
    return readRow(row).row.values[size_t(field)];
}

// Caches one row by rowid. Reading a different row replaces the cache, so a reference returned
// earlier is valid only until then.
const Cursor::ReadRow& Cursor::readRow(int row) const
{
    const qint64 rowid = rows_[size_t(row)].rowid;
    if (lastRead_ && lastRead_->row.rowid == rowid)
        return *lastRead_;
    auto read = std::make_unique<ReadRow>();
    try {
        std::vector<std::pair<int, Error>> unreadable;
        // Values that could be read come back, and each column that failed comes back with its own
        // error.
        read->row = reader_->readable(rowid, unreadable);
        for (auto& [column, error] : unreadable)
            read->unreadable.emplace(column, std::move(error));
    } catch (const Error& e) {
        // Nothing of the row could be had: every value read from the
        // snapshot is missing.
        read->row.rowid = rowid;
        // The row becomes layout-width nulls. Only deferred fields are marked unreadable, since
        // fields read at once come from columns_ instead.
        read->row.values.assign(size_t(layout_.width()), Value());
        for (size_t f = 0; f < fields_.size(); ++f)
            if (!atOnce_[f])
                read->unreadable.emplace(int(f), e);
    }
    lastRead_ = std::move(read);
    return *lastRead_;
}

// A read error can only apply to a deferred field of the browsed current row that has no pending
// value and is not held whole. Every other case returns null without reading anything.
const Cursor::ReadRow* Cursor::currentRead(int field) const
{
    if (!active() || field < 0 || field >= int(fields_.size()) || state_ == State::Insert || current_ < 0
        || pending_.count(field) || rows_[size_t(current_)].whole || readAtOnce(field))
        return nullptr;
    return &readRow(current_);
}

const Error* Cursor::readError(int field) const
{
    const ReadRow* read = currentRead(field);
    if (!read)
        return nullptr;
    auto it = read->unreadable.find(field);
    return it == read->unreadable.end() ? nullptr : &it->second;
}

// Each error is reported once per cached read. Since told lives in lastRead_, moving to another
// row and back reads the row again and reports its error anew.
std::optional<Error> Cursor::takeReadError(int field) const
{
    const Error* error = readError(field);
    if (!error || std::find(lastRead_->told.begin(), lastRead_->told.end(), field) != lastRead_->told.end())
        return std::nullopt;
    lastRead_->told.push_back(field);
    return *error;
}

// Makes a row whole before it is written or deleted. From then on stored() takes its values from
// it, and the column vectors are no longer consulted for it.
SnapshotRow& Cursor::whole(int row)
{
    Row& r = rows_[size_t(row)];
    if (!r.whole) {
        // As it was read to be shown, where it was: the values the user saw
        // are those the store or delete then finds unchanged in the file.
        // A row with a value that could not be read is never written.
        if (lastRead_ && lastRead_->row.rowid == r.rowid) {
            if (!lastRead_->unreadable.empty())
                throw lastRead_->unreadable.begin()->second;
            r.whole = std::make_unique<SnapshotRow>(lastRead_->row);
        } else {
            r.whole = std::make_unique<SnapshotRow>(reader_->row(r.rowid));
        }
    }
    return *r.whole;
}

// Each in-memory column gets an empty Value at the same position to keep positions aligned. That
// placeholder is never read, because the new row is whole.
void Cursor::insertRow(int position, SnapshotRow row)
{
    const qint64 rowid = row.rowid;
    rows_.insert(rows_.begin() + position, Row{rowid, std::make_unique<SnapshotRow>(std::move(row))});
    // Made anew, as a copy may share them (the new row's value is in it whole).
    for (size_t f = 0; f < atOnce_.size(); ++f)
        if (reader_ && atOnce_[f] && columns_[f]) {
            const std::vector<Value>& was = *columns_[f];
            auto column = std::make_shared<std::vector<Value>>();
            column->reserve(was.size() + 1);
            column->insert(column->end(), was.begin(), was.begin() + position);
            column->emplace_back();
            column->insert(column->end(), was.begin() + position, was.end());
            columns_[f] = std::move(column);
        }
}

// Removes the row and its entry in every in-memory column, building new vectors as insertRow does.
void Cursor::eraseRow(int position)
{
    rows_.erase(rows_.begin() + position);
    for (size_t f = 0; f < atOnce_.size(); ++f)
        if (reader_ && atOnce_[f] && columns_[f]) {
            const std::vector<Value>& was = *columns_[f];
            auto column = std::make_shared<std::vector<Value>>();
            column->reserve(was.size() - 1);
            column->insert(column->end(), was.begin(), was.begin() + position);
            column->insert(column->end(), was.begin() + position + 1, was.end());
            columns_[f] = std::move(column);
        }
}

// Gives a negative result when the row's key sorts before key. The full keys are compared only
// when a head cannot settle it.
int Cursor::SortIndex::compare(int row, const turkish::KeyHead& head, std::u32string_view key) const
{
    const turkish::KeyHead& own = heads[size_t(row)];
    if (const int c = turkish::compareParts(own, head); c != 0)
        return c;
    if (own.whole && head.whole)
        return 0;
    return keyOf(row).compare(key);
}

// Ties between equal keys are broken by row position, so the result is deterministic and equal
// keys keep file order.
void Cursor::SortIndex::sort()
{
    // Most comparisons are settled by the heads alone.
    order.resize(heads.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const turkish::KeyHead& ha = heads[size_t(a)];
        const turkish::KeyHead& hb = heads[size_t(b)];
        if (const int c = turkish::compareParts(ha, hb); c != 0)
            return c < 0;
        const int c = ha.whole && hb.whole ? 0 : keyOf(a).compare(keyOf(b));
        return c < 0 || (c == 0 && a < b);
    });
}

// The lambda ignores its value argument; it orders entries by key and then by position. With -1,
// every position counts as later, so the result is the first entry whose key is not less than key.
std::vector<int>::iterator Cursor::SortIndex::find(const turkish::KeyHead& head, std::u32string_view key,
                                                   int position)
{
    return std::lower_bound(order.begin(), order.end(), position, [&](int row, int) {
        const int c = compare(row, head, key);
        return c < 0 || (c == 0 && row < position);
    });
}

// The new row must already be in rows_ at position, because keyOf reads its text. Positions at or
// after it shift up by one before the row is placed among its equals by position.
void Cursor::SortIndex::add(int position)
{
    for (int& p : order)
        if (p >= position)
            ++p;
    const std::u32string key = keyOf(position);
    heads.insert(heads.begin() + position, turkish::keyHead(key));
    order.insert(find(heads[size_t(position)], key, position), position);
}

// position must be in the index; positions after it shift down once its entry is gone.
void Cursor::SortIndex::drop(int position)
{
    order.erase(std::find(order.begin(), order.end(), position));
    heads.erase(heads.begin() + position);
    for (int& p : order)
        if (p > position)
            --p;
}

// Used after a row's stored values change: the row's entry leaves the order and is re-placed under
// its new key.
void Cursor::SortIndex::rekey(int position)
{
    order.erase(std::find(order.begin(), order.end(), position));
    const std::u32string key = keyOf(position);
    heads[size_t(position)] = turkish::keyHead(key);
    order.insert(find(heads[size_t(position)], key, position), position);
}

// Builds a field's index the first time it is asked for and keeps it until the snapshot is
// dropped.
Cursor::SortIndex& Cursor::indexFor(int field)
{
    auto it = indexes_.find(field);
    if (it != indexes_.end())
        return it->second;
    return indexes_.emplace(field, sortedBy(field)).first->second;
}

// keyOf captures this, so the index reads the cursor's current rows and is valid only while the
// cursor lives. text and key are reused for every row to avoid allocations.
Cursor::SortIndex Cursor::sortedBy(int field) const
{
    SortIndex index;
    index.keyOf = [this, field](int row) { return turkish::key(textOf(row, field)); };
    index.heads.reserve(rows_.size());
    QString text;
    std::u32string key;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (int r = 0; r < int(rows_.size()); ++r) {
        key.clear();
        turkish::appendKey(textInto(r, field, text, decoder), key);
        index.heads.push_back(turkish::keyHead(key));
    }
    index.sort();
    return index;
}

// Integers are matched by scanning, after both sides go through the same conversions, so stored
// text "12" matches 12. Text is matched through the field's index. A prefix search checks only the
// first entry at or after the wanted key. An exact search returns the first row whose key is equal
// and whose text is identical, so a row differing only in letter case is passed over.
bool Cursor::locateIn(int field, const QVariant& value, bool prefix)
{
    if (fields_[size_t(field)]->kind() == FieldKind::Integer && !prefix) {
        // Integers: the first row with that value in cursor order is also the
        // first in ascending order of the field.
        const Value wanted = fromFieldVariant(value, FieldKind::Integer);
        for (int i = 0; i < int(rows_.size()); ++i)
            if (fromFieldVariant(toFieldVariant(stored(i, field), FieldKind::Integer), FieldKind::Integer) == wanted)
                return current_ = i, true;
        return false;
    }
    const QString text = value.toString();
    SortIndex& index = indexFor(field);
    const std::u32string wanted = turkish::key(text);
    const turkish::KeyHead head = turkish::keyHead(wanted);
    auto it = index.find(head, wanted, -1);
    if (prefix) {
        if (it == index.order.end() || !index.keyOf(*it).starts_with(wanted))
            return false;
        current_ = *it;
        return true;
    }
    for (; it != index.order.end() && index.compare(*it, head, wanted) == 0; ++it) {
        const Value v = stored(*it, field);
        if (!v.isNull() && v.toString() == text) {
            current_ = *it;
            return true;
        }
    }
    return false;
}

bool Cursor::locate(const QString& fieldName, const QVariant& value)
{
    checkBrowseMode();
    return locateFound(fieldName, value, false);
}

bool Cursor::locatePrefix(const QString& fieldName, const QString& text)
{
    checkBrowseMode();
    return locateFound(fieldName, text, true);
}

// Any exception thrown after the edit has ended gives false, including one from a source's
// handling of DataSetChanged.
bool Cursor::locateFound(const QString& fieldName, const QVariant& value, bool prefix)
{
    // Past ending the pending edit, a failure of the search or of the notice
    // counts as "not found" and is not reported.
    try {
        const Field* f = findField(fieldName);
        if (!f || !locateIn(f->index(), value, prefix))
            return false;
        bof_ = eof_ = false;
        notify(DataEvent::DataSetChanged);
        return true;
    } catch (...) {
        return false;
    }
}

// On an empty cursor this starts an insert instead. Read errors are thrown before the read-only
// check, so the user sees why the row cannot be read. Calling it during an edit or an insert does
// nothing.
void Cursor::edit()
{
    requireActive();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    if (rows_.empty()) {
        checkBrowseMode();
        if (!canModify())
            raise(QStringLiteral("Cannot modify a read-only dataset"));
        pending_.clear();
        changed_.clear();
        setState(State::Insert);
        notify(DataEvent::DataSetChanged);
        return;
    }
    for (size_t f = 0; f < fields_.size(); ++f)
        if (const Error* e = readError(int(f)))
            throw *e;
    if (!canModify())
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    changed_.clear();
    setState(State::Edit);
    notify(DataEvent::RecordChanged);
}

// A value set again replaces the earlier one. changed_ keeps each field once, in the order first
// set, and store() writes them in that order.
void Cursor::setFieldValue(int field, const QVariant& value)
{
    if (state_ != State::Edit && state_ != State::Insert)
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    pending_[field] = fromFieldVariant(value, fields_[size_t(field)]->kind());
    if (!changed_.contains(field))
        changed_.append(field);
    modified_ = true;
    notify(DataEvent::FieldChanged, field);
}

// A pending value wins. While inserting, a field not yet set has no stored value and comes back
// invalid.
QVariant Cursor::fieldValue(int field) const
{
    if (!active() || field < 0 || field >= int(fields_.size()))
        return {};
    const FieldKind kind = fields_[size_t(field)]->kind();
    if (auto it = pending_.find(field); it != pending_.end())
        return toFieldVariant(it->second, kind);
    if (state_ == State::Insert || current_ < 0)
        return {};
    return toFieldVariant(stored(current_, field), kind);
}

QVariant Cursor::valueAt(int row, int field) const
{
    if (!active() || field < 0 || field >= int(fields_.size()))
        return {};
    // The row being inserted (into an empty cursor) is row 0 of a list.
    if (state_ == State::Insert && row == 0)
        return fieldValue(field);
    if (row < 0 || row >= int(rows_.size()))
        return {};
    if (row == current_ && state_ == State::Edit)
        return fieldValue(field);
    return toFieldVariant(stored(row, field), fields_[size_t(field)]->kind());
}

// Rows are visited in order, so each field's written list is sorted by position, as Column::find
// needs. With no rowid name, columns_ is empty, every row is whole, and so every value comes from
// written over an all-null vector.
std::shared_ptr<const Cursor::Columns> Cursor::copyColumns(const std::vector<int>& fields) const
{
    // The values held are shared, not copied: a copy costs the rowids and
    // the rows written since the snapshot (whole rows), not the texts.
    auto copy = std::make_shared<Columns>();
    copy->columns_.resize(fields.size());
    if (!active())
        return copy;
    copy->rowids.reserve(rows_.size());
    std::vector<int> written;
    for (const Row& r : rows_) {
        if (r.whole)
            written.push_back(int(copy->rowids.size()));
        copy->rowids.push_back(r.rowid);
    }
    bool throughSnapshot = false;
    for (size_t k = 0; k < fields.size(); ++k) {
        const int f = fields[k];
        if (f < 0 || f >= int(fields_.size()))
            continue;
        Columns::Column& out = copy->columns_[k];
        out.layoutColumn = f;
        if (readAtOnce(f)) {
            if (size_t(f) < columns_.size() && columns_[size_t(f)] && columns_[size_t(f)]->size() == rows_.size())
                out.values = columns_[size_t(f)];
            else
                out.values = std::make_shared<const std::vector<Value>>(rows_.size());
        } else {
            throughSnapshot = true;
        }
        out.written.reserve(written.size());
        for (const int row : written)
            out.written.emplace_back(row, rows_[size_t(row)].whole->values[size_t(f)]);
    }
    // readyApart() is called before the reader is shared, so the copy can read deferred values
    // through it.
    if (throughSnapshot && reader_) {
        reader_->readyApart();
        copy->reader_ = reader_;
    }
    return copy;
}

// A binary search over written, which copyColumns fills in ascending row order.
const Value* Cursor::Columns::Column::find(int row) const
{
    auto it = std::lower_bound(written.begin(), written.end(), row,
                               [](const std::pair<int, Value>& w, int r) { return w.first < r; });
    return it != written.end() && it->first == row ? &it->second : nullptr;
}

// True only for fields whose values are in memory; deferred fields have to go through read().
bool Cursor::Columns::holds(size_t k) const { return k < columns_.size() && columns_[k].values; }

// A written row's value comes first. Out-of-range input, or a deferred field with no written
// value, gives the shared static null.
const Value& Cursor::Columns::value(size_t k, size_t row) const
{
    static const Value null;
    if (k >= columns_.size() || row >= rowids.size())
        return null;
    const Column& c = columns_[k];
    if (const Value* v = c.find(int(row)))
        return *v;
    return c.values && row < c.values->size() ? (*c.values)[row] : null;
}

// Values already held are copied directly. All the rest are fetched in a single heads() call by
// rowid, limited to bytes each. Out-of-range rows, and a copy with no reader or no layout column,
// give nulls.
std::vector<Value> Cursor::Columns::read(size_t k, const std::vector<int>& rows, int bytes) const
{
    std::vector<Value> values(rows.size());
    if (k >= columns_.size())
        return values;
    const Column& c = columns_[k];
    std::vector<qint64> asked;
    std::vector<size_t> askedFor;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        if (row < 0 || size_t(row) >= rowids.size())
            continue;
        if (c.values || c.find(row)) {
            values[i] = value(k, size_t(row));
            continue;
        }
        asked.push_back(rowids[size_t(row)]);
        askedFor.push_back(i);
    }
    if (asked.empty() || !reader_ || c.layoutColumn < 0)
        return values;
    std::vector<Value> heads = reader_->heads(c.layoutColumn, asked, bytes);
    for (size_t j = 0; j < heads.size() && j < askedFor.size(); ++j)
        values[askedFor[j]] = std::move(heads[j]);
    return values;
}

// For example, chars 10 asks for 40 bytes, and chars 0 asks for 4. A very large chars asks for
// INT_MAX, so 4 * chars cannot overflow.
std::vector<QString> Cursor::Columns::textStarts(size_t k, const std::vector<int>& rows, int chars) const
{
    // A UTF-16 code unit takes at most three bytes of UTF-8; a fourth for
    // each makes up for a character cut at the end.
    const int bytes = chars >= std::numeric_limits<int>::max() / 4 ? std::numeric_limits<int>::max()
                                                                   : 4 * std::max(chars, 1);
    const std::vector<Value> values = read(k, rows, bytes);
    std::vector<QString> starts(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        starts[i] = values[i].toString().left(chars);
    return starts;
}

// Asks for up to INT_MAX bytes a value, so no text is cut short.
std::vector<Value> Cursor::Columns::wholeValues(size_t k, const std::vector<int>& rows) const
{
    return read(k, rows, std::numeric_limits<int>::max());
}

// Builds a copy from values the caller already holds. It has no reader and no written rows, and a
// layout column of -1 makes read() never ask a reader.
std::shared_ptr<const Cursor::Columns> Cursor::Columns::held(std::vector<qint64> rowids,
                                                             std::vector<std::vector<Value>> values)
{
    auto copy = std::make_shared<Columns>();
    copy->rowids = std::move(rowids);
    for (std::vector<Value>& field : values)
        copy->columns_.push_back({std::make_shared<const std::vector<Value>>(std::move(field)), {}, -1});
    return copy;
}

// Unlike checkBrowseMode, this writes even when nothing was set, so an insert with no values still
// adds a row that the file fills in.
void Cursor::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    notify(DataEvent::UpdateRecord);
    notify(DataEvent::CheckBrowseMode);
    store();
}

// Only fields both in changed_ and in pending_ are written. An edit that set nothing writes
// nothing and sends no written() notice.
void Cursor::store()
{
    std::vector<std::pair<int, Value>> changes;
    for (int f : changed_)
        if (auto it = pending_.find(f); it != pending_.end())
            changes.emplace_back(f, it->second);

    if (state_ == State::Insert) {
        // The row as the file holds it, with what the file filled in.
        SnapshotRow row = store_->insertRow(layout_, changes);
        // An empty cursor has current_ -1, so the row goes in at 0. Otherwise it goes in before
        // the row that was current and becomes current.
        const int at = std::max(current_, 0);
        insertRow(at, std::move(row));
        current_ = at;
        // The indexes are updated only after the row is in rows_, because add() reads its text.
        for (auto& [field, index] : indexes_)
            index.add(at);
    } else if (!changes.empty()) {
        // The row is replaced by the row as the file now holds it, in which
        // a trigger may have changed other fields too.
        store_->updateRow(layout_, whole(current_), changes);
        for (auto& [field, index] : indexes_)
            index.rekey(current_);
    }
    // Taken before setState, which changes state_.
    const bool wrote = state_ == State::Insert || !changes.empty();
    pending_.clear();
    changed_.clear();
    bof_ = eof_ = false;
    setState(State::Browse);
    notify(DataEvent::DataSetChanged);
    if (wrote)
        written(rows_[size_t(current_)].rowid);
}

// Does nothing outside Edit and Insert. An empty cursor ends with both bof and eof true.
void Cursor::cancel()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    notify(DataEvent::CheckBrowseMode);
    pending_.clear();
    changed_.clear();
    bof_ = eof_ = false;
    if (rows_.empty())
        bof_ = eof_ = true;
    setState(State::Browse);
    notify(DataEvent::DataSetChanged);
}

// An insert in progress is only cancelled. Otherwise the store deletes the row before anything
// local changes.
void Cursor::remove()
{
    requireActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (rows_.empty())
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    notify(DataEvent::CheckBrowseMode);
    const int at = current_;
    // A refused delete keeps the row and any pending edit of it.
    const qint64 rowid = rows_[size_t(at)].rowid;
    store_->deleteRow(layout_, whole(at));
    eraseRow(at);
    for (auto& [field, index] : indexes_)
        index.drop(at);
    // The cursor stays at the same position, which now holds the next row, or moves to the new
    // last row. For example, deleting position 2 of 3 leaves current_ at 1.
    current_ = at < int(rows_.size()) ? at : int(rows_.size()) - 1;
    pending_.clear();
    changed_.clear();
    bof_ = eof_ = rows_.empty();
    setState(State::Browse);
    notify(DataEvent::DataSetChanged);
    // The rowid was saved before the row was erased, because rows_ no longer holds it here.
    written(rowid);
}
