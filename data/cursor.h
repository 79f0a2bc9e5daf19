// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "columnkinds.h"
#include "store.h"
#include "turkish.h"
#include "value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Cursor;
class DataSource;
class QStringDecoder;

// What a cursor announces to the controls bound to it (through its data sources).
enum class DataEvent {
    ActiveChanged,     // opened or closed
    DataSetChanged,    // rows changed or the current row jumped: take the run of rows anew
    DataSetScrolled,   // the current row stepped; info = rows moved (signed)
    RecordChanged,     // the current row's values are to be shown anew
    FieldChanged,      // info = index of the field given a value
    UpdateState,       // the state (browse, edit, insert) changed
    CheckBrowseMode,   // editing is about to end
    UpdateRecord,      // hand pending input over to the fields now
};

struct FieldDef {
    QString name;
    FieldKind kind;
};

// A field object: one column of a cursor, named after the cursor and the column
// (padisahtKODU). Reads give the pending value if there is one, else the stored one.
class Field {
public:
    Field(Cursor* cursor, int index, FieldDef def);

    QString objectName() const;
    const QString& fieldName() const { return def_.name; }
    FieldKind kind() const { return def_.kind; }
    int index() const { return index_; }
    Cursor* cursor() const { return cursor_; }

    QVariant value() const;   // null -> invalid QVariant
    bool isNull() const;
    QString asString() const;   // display text; empty for null
    QByteArray asBytes() const;
    // Cursor::readError and Cursor::takeReadError for this field.
    const Error* readError() const;
    std::optional<Error> takeReadError() const;
    void setValue(const QVariant& value);   // invalid QVariant -> null
    void clear() { setValue(QVariant()); }

private:
    Cursor* cursor_;
    int index_;
    FieldDef def_;
};

// A shared cursor: a snapshot of one table taken when it opens, with a
// current row, flags, state and a pending edit. All moves, counts and record
// numbers are answered from the snapshot. It holds each row's identity and the
// values of its short fields (integers and sized text); long text and bytes
// are read from the snapshot when a control first reads them.
//
// Every move (first, last, next, prior, moveBy, locate, locatePrefix,
// setRecNo) first ends a pending edit (checkBrowseMode): a modified edit is
// stored, an unmodified one dropped; a refused store raises and the move does
// not happen. Messages of the cursor's own read "<name>: <text>"; a refused
// store or delete raises the store's text and keeps the state, the pending
// values and the row. Operations on an inactive cursor raise "Cannot perform
// this operation on a closed dataset", except cancel (nothing), reading a
// field (null), setting one ("Dataset not in edit or insert mode") and the
// flags.
//
// Notices, in order, to every data source in the order attached:
//   step:        CheckBrowseMode, DataSetScrolled(rows moved) -- none when a
//                step is stopped by the flags or n is 0
//   first, last, jump (locate found, setRecNo): CheckBrowseMode, DataSetChanged
//   edit:        UpdateState, RecordChanged; on an empty cursor (insert):
//                CheckBrowseMode, UpdateState, DataSetChanged
//   setFieldValue: FieldChanged(field)
//   post:        UpdateRecord, CheckBrowseMode, UpdateState, DataSetChanged
//   ending an edit (the first step of every move): CheckBrowseMode, and in
//                edit or insert UpdateRecord, then the post's or cancel's
//                notices without telling those two again (a cancel still
//                says CheckBrowseMode)
//   cancel, delete: CheckBrowseMode, [UpdateState,] DataSetChanged
// Lists and grids keep their run of rows with RowRun (rowrun.h).
class Cursor {
public:
    enum class State { Inactive,
                       Browse,
                       Edit,
                       Insert };

    // orderField: sort the snapshot ascending by this field when it opens.
    Cursor(QString name, QString tableName, const QList<FieldDef>& fields, QString orderField = {});
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const QString& name() const { return name_; }
    const QString& tableName() const { return table_; }
    // A field that lookup boxes search by name: its search index is made
    // while the rows are read at open, so that the first letter typed finds
    // it in place. (Other fields get theirs at the first locate.)
    void addSearchField(const QString& fieldName) { searchFields_.append(fieldName); }

    // Reads the table from the store (opening it first if needed); on failure
    // the cursor stays inactive and the error is raised.
    void open(Store& store, const QString& fileName);
    // Opens those of the cursors that are not open, reading their tables at
    // once on up to `threads` threads (one: on this thread only). Each failure
    // goes to `failed` after all were read, in the cursors' order; that cursor
    // stays inactive.
    static void openAll(Store& store, const QString& fileName, const QList<Cursor*>& cursors, int threads,
                        const std::function<void(std::exception_ptr)>& failed);
    // Straight to inactive: a pending edit or a new row is dropped.
    void close();

    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    void first();
    void last();
    void next() { moveBy(1); }
    void prior() { moveBy(-1); }
    int moveBy(int n);
    // The first row in ascending (Turkish, case-ignoring) order of the field
    // whose value equals `value` / begins with `text` (case ignored). Not
    // found: the row stays. Errors past ending the pending edit count as not found.
    bool locate(const QString& fieldName, const QVariant& value);
    bool locatePrefix(const QString& fieldName, const QString& text);
    int recNo() const;   // 1-based; -1 when empty or inserting
    void setRecNo(int n);
    int recordCount() const;
    bool isEmpty() const;
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool modified() const { return modified_; }
    // Whether the store allows changes through this cursor and every value
    // of the current row could be read (a row with a value that cannot be
    // read is never stored: the store would lose that value).
    bool canModify() const;

    void edit();
    void post();
    void cancel();
    void remove();
    // The first step of every move: hand over pending input and post a modified
    // edit, or cancel an unmodified one.
    void checkBrowseMode();

    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
    Field* findField(const QString& name) const;     // case ignored; nullptr when absent
    Field* fieldByName(const QString& name) const;   // raises "Field '%s' not found"
    QList<int> changedFields() const { return changed_; }

    QVariant fieldValue(int field) const;
    void setFieldValue(int field, const QVariant& value);
    // Why the current row's stored value of the field cannot be read from
    // the snapshot (a damaged page of the file, an image that could not be
    // completed): the value then reads as null. Null when it was read, or
    // when the field has a pending value.
    const Error* readError(int field) const;
    // The same, once for every reading of the row: the first call after the
    // row was read gives the error, later ones nothing, so that the controls
    // showing the row report it once, however many there are and however
    // often they show the row again. Reading the row anew (after a move to
    // another row) gives it again.
    std::optional<Error> takeReadError(int field) const;
    // A stored value of any row, for lists and grids: row is 0-based in cursor order.
    QVariant valueAt(int row, int field) const;
    int currentIndex() const { return current_; }   // 0-based; -1 with no current row

    // The stored values of some fields in every row, as the cursor holds
    // them now (its stores, inserts and deletes included, a pending edit
    // not), with each row's rowid: a copy made at once and never changed
    // after, which any thread may read while the cursor goes on. The values
    // the cursor holds (integers and sized text, or every field of a table
    // read whole) are shared with it, not copied; those it reads through the
    // snapshot when first needed (long text, bytes) are not among them, but
    // their starts can be read from the same snapshot on any thread
    // (textStarts).
    class Columns {
    public:
        std::vector<qint64> rowids;   // by row position

        // The value of the k-th field asked for at a row position; null
        // where the field's values are read through the snapshot.
        const Value& value(size_t k, size_t row) const;
        // Whether the k-th field's values are held (value() gives them).
        bool holds(size_t k) const;
        // The first `chars` UTF-16 code units of the k-th field's text (as
        // Field::asString gives it) at these row positions: from the values
        // held, else read from the snapshot the cursor reads. A value that
        // cannot be read there, or a row out of range, gives an empty text.
        // Any thread; reading the snapshot takes a while.
        std::vector<QString> textStarts(size_t k, const std::vector<int>& rows, int chars) const;
        // The whole values of the k-th field at these row positions, from
        // where textStarts reads them; null where that gives none. Any thread.
        std::vector<Value> wholeValues(size_t k, const std::vector<int>& rows) const;
        // A copy of values given whole, field by field (each by row
        // position), for content that does not come from a cursor.
        static std::shared_ptr<const Columns> held(std::vector<qint64> rowids,
                                                   std::vector<std::vector<Value>> values);

    private:
        friend class Cursor;
        struct Column {
            std::shared_ptr<const std::vector<Value>> values;   // by row position; null: read through the snapshot
            std::vector<std::pair<int, Value>> written;         // (position, value) of rows written since, by position
            int layoutColumn = -1;
            const Value* find(int row) const;
        };
        // The values of the k-th field at row positions, a text or bytes
        // read from the snapshot cut to its first `bytes` bytes.
        std::vector<Value> read(size_t k, const std::vector<int>& rows, int bytes) const;
        std::vector<Column> columns_;   // by field asked
        std::shared_ptr<const RowReader> reader_;
    };
    std::shared_ptr<const Columns> copyColumns(const std::vector<int>& fields) const;

    void attach(DataSource* source);
    void detach(DataSource* source);

    // Called after a store, an insert or a delete went through to the file,
    // with the row's rowid in its table (none where the table has no rowid
    // in reach), for what keeps itself in step with the file (search).
    using WriteListener = std::function<void(const Cursor&, std::optional<qint64> rowid)>;
    void setWriteListener(WriteListener listener) { writeListener_ = std::move(listener); }

private:
    void written(qint64 rowid);
    // The post's steps after the controls were told to hand over their
    // input and that editing ends: the pending edit written, state browse.
    void store();

    // One row of the snapshot: its identity, and the whole row once it was
    // needed whole (to be stored or deleted) or written; until then its
    // values are those read at open (columns_) and the snapshot's (reader_).
    struct Row {
        qint64 rowid = 0;
        std::unique_ptr<SnapshotRow> whole;
    };

    // The rows of one field in ascending order, for locate: each row's key
    // head (turkish::keyHead), and the row positions sorted by (key,
    // position), so that equal keys keep the cursor's order. Where heads do
    // not tell two keys apart, the whole keys are made again from the rows
    // (keyOf). Built on first use, kept valid across stores, inserts and deletes.
    struct SortIndex {
        std::vector<turkish::KeyHead> heads;   // by row position
        std::vector<int> order;
        std::function<std::u32string(int)> keyOf;
        // The row's key against a key and its head: < 0, 0 or > 0.
        int compare(int row, const turkish::KeyHead& head, std::u32string_view key) const;
        void sort();   // order from heads
        std::vector<int>::iterator find(const turkish::KeyHead& head, std::u32string_view key, int position);
        void add(int position);     // the row now at position is new: rows from there on moved down one
        void drop(int position);    // the row at position is gone: rows after it moved up one
        void rekey(int position);   // the row at position has a new key
    };

    // Opening: the layout (on the store's thread; then one snapshot for
    // all), the rows, their reader and what reads only values read at once
    // (on any thread), what needs the reader (on the store's thread); on
    // failure, dropSnapshot (rows, values, reader, indexes and layout go).
    void prepareOpen(Store& store, const QString& fileName);
    void adoptRows(TableSnapshot snapshot);
    void finishOpen(Store& store);
    void dropSnapshot();
    bool readAtOnce(int field) const;   // its values need no reader
    void sortRows(int field);           // into ascending order of the field

    [[noreturn]] void raise(const QString& message) const;
    void requireActive() const;
    void notify(DataEvent event, int info = 0);
    void setState(State state);
    SortIndex& indexFor(int field);
    SortIndex sortedBy(int field) const;   // a new index of the field, rows in their present places
    QString textOf(int row, int field) const;
    // textOf(row, field), put into `text` (whose room is used again).
    const QString& textInto(int row, int field, QString& text, QStringDecoder& decoder) const;
    bool locateIn(int field, const QVariant& value, bool prefix);
    bool locateFound(const QString& fieldName, const QVariant& value, bool prefix);
    // A stored value of a row; one the snapshot cannot give reads as null.
    Value stored(int row, int field) const;
    // The row last read from the snapshot: its values as far as they could
    // be read, the fields whose values could not (with why), and which of
    // those errors were handed out (takeReadError).
    struct ReadRow {
        SnapshotRow row;
        std::map<int, Error> unreadable;
        std::vector<int> told;
    };
    // That of a row that is neither whole nor without a reader, read now
    // unless it was the one read last.
    const ReadRow& readRow(int row) const;
    // The current row's reading, where its value of the field is read
    // through the reader and has no pending value; null otherwise.
    const ReadRow* currentRead(int field) const;
    // The row whole, as the snapshot holds it or as it was written; raises
    // when the snapshot cannot give it.
    SnapshotRow& whole(int row);
    void insertRow(int position, SnapshotRow row);
    void eraseRow(int position);

    QString name_;
    QString table_;
    QString orderField_;
    QStringList searchFields_;
    std::vector<std::unique_ptr<Field>> fields_;
    RowLayout layout_;   // the columns bound to the fields, in field order; how rows are told apart

    Store* store_ = nullptr;
    State state_ = State::Inactive;
    std::vector<Row> rows_;
    std::vector<bool> atOnce_;   // by field: its values were read at open
    // By field: those values, by row position; never changed once a copy
    // (copyColumns) may share them: an insert or a delete makes them anew.
    std::vector<std::shared_ptr<std::vector<Value>>> columns_;
    std::shared_ptr<RowReader> reader_;           // null when every row is whole
    mutable std::unique_ptr<ReadRow> lastRead_;   // the row last read from the snapshot
    int current_ = -1;
    bool bof_ = false;
    bool eof_ = false;
    bool modified_ = false;
    QList<int> changed_;
    std::map<int, Value> pending_;
    std::map<int, SortIndex> indexes_;   // by field
    QList<DataSource*> sources_;
    WriteListener writeListener_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // for calls made after the cursor is gone
};
