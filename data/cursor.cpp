#include "cursor.h"

#include "datasource.h"
#include "engine.h"
#include "error.h"
#include "turkish.h"

#include <algorithm>
#include <utility>

namespace {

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
        return v.type() == Value::Type::Integer || v.type() == Value::Type::Real
            ? QVariant(v.toString().toUtf8())
            : QVariant(v.detachedBytes());
    }
    return {};
}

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

} // namespace

// ---- Field ---------------------------------------------------------------

Field::Field(Cursor* cursor, int index, FieldDef def) : cursor_(cursor), index_(index), def_(std::move(def)) {}

QString Field::objectName() const { return cursor_->name() + def_.name; }
QVariant Field::value() const { return cursor_->fieldValue(index_); }
bool Field::isNull() const { return !value().isValid(); }
QString Field::asString() const { return value().toString(); }
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}
void Field::setValue(const QVariant& value) { cursor_->setFieldValue(index_, value); }

// ---- Cursor --------------------------------------------------------------

Cursor::Cursor(QString name, QString tableName, const QList<FieldDef>& fields, QString orderField)
    : name_(std::move(name)), table_(std::move(tableName)), orderField_(std::move(orderField))
{
    for (const FieldDef& def : fields)
        fields_.push_back(std::make_unique<Field>(this, int(fields_.size()), def));
}

Cursor::~Cursor() = default;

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
    const QList<DataSource*> sources = sources_;
    for (DataSource* source : sources)
        source->dataEvent(event, info);
}

void Cursor::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    modified_ = false;
    notify(DataEvent::UpdateState);
}

void Cursor::attach(DataSource* source)
{
    if (!sources_.contains(source))
        sources_.append(source);
}

void Cursor::detach(DataSource* source) { sources_.removeAll(source); }

void Cursor::written(qint64 rowid)
{
    if (writeListener_)
        writeListener_(*this, layout_.rowidName.isEmpty() ? std::nullopt : std::optional<qint64>(rowid));
}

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

void Cursor::open(Engine& engine, const QString& fileName)
{
    if (active())
        return;
    try {
        if (!engine.isOpen())
            engine.open(fileName);
        const std::vector<ColumnInfo> columns = engine.columns(table_);
        QStringList bound;
        for (const auto& f : fields_) {
            auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo& c) {
                return c.kind != ColumnKind::Unknown
                    && c.name.compare(f->fieldName(), Qt::CaseInsensitive) == 0;
            });
            if (it == columns.end())
                raise(QStringLiteral("Field '%1' not found").arg(f->fieldName()));
            if (!accepts(f->kind(), it->kind))
                raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                          .arg(f->fieldName(), fieldKindName(f->kind()), kindName(it->kind)));
            bound.append(it->name);
        }
        arena_.clear();
        layout_ = engine.layout(table_, bound);
        rows_ = engine.readRows(layout_, &arena_);
        if (!orderField_.isEmpty()) {
            const int f = fieldByName(orderField_)->index();
            std::vector<std::pair<std::u32string, int>> keyed;
            keyed.reserve(rows_.size());
            for (size_t i = 0; i < rows_.size(); ++i)
                keyed.emplace_back(turkish::key(rows_[i].values[size_t(f)].toString()), int(i));
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return a.first < b.first;
                return rows_[size_t(a.second)].values[size_t(f)].toString()
                     < rows_[size_t(b.second)].values[size_t(f)].toString();
            });
            std::vector<Row> sorted;
            sorted.reserve(rows_.size());
            for (const auto& k : keyed)
                sorted.push_back(std::move(rows_[size_t(k.second)]));
            rows_ = std::move(sorted);
        }
        engine_ = &engine;
    } catch (...) {
        rows_.clear();
        arena_.clear();
        layout_ = {};
        engine_ = nullptr;
        throw;
    }
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    state_ = State::Browse;
    modified_ = false;
    notify(DataEvent::ActiveChanged);
}

void Cursor::close()
{
    if (!active())
        return;
    state_ = State::Inactive;
    pending_.clear();
    changed_.clear();
    modified_ = false;
    rows_.clear();
    arena_.clear();
    indexes_.clear();
    layout_ = {};
    current_ = -1;
    bof_ = eof_ = false;
    engine_ = nullptr;
    notify(DataEvent::ActiveChanged);
}

bool Cursor::isEmpty() const { return !active() || (rows_.empty() && state_ != State::Insert); }

bool Cursor::canModify() const { return active() && engine_ && !engine_->isReadOnly(); }

int Cursor::recordCount() const
{
    requireActive();
    return int(rows_.size());
}

int Cursor::recNo() const
{
    requireActive();
    if (state_ == State::Insert || current_ < 0)
        return -1;
    return current_ + 1;
}

void Cursor::checkBrowseMode()
{
    requireActive();
    notify(DataEvent::CheckBrowseMode);
    if (state_ == State::Edit || state_ == State::Insert) {
        notify(DataEvent::UpdateRecord);
        if (modified_)
            post();
        else
            cancel();
    }
}

void Cursor::first()
{
    checkBrowseMode();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    notify(DataEvent::DataSetChanged);
}

void Cursor::last()
{
    checkBrowseMode();
    current_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    notify(DataEvent::DataSetChanged);
}

int Cursor::moveBy(int n)
{
    checkBrowseMode();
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
    notify(DataEvent::DataSetScrolled, moved);
    return moved;
}

void Cursor::setRecNo(int n)
{
    checkBrowseMode();
    if (n < 1 || n > int(rows_.size()) || n == current_ + 1)
        return;
    current_ = n - 1;
    bof_ = eof_ = false;
    notify(DataEvent::DataSetChanged);
}

std::u32string Cursor::keyOf(int row, int field) const
{
    return turkish::key(rows_[size_t(row)].values[size_t(field)].toString());
}

std::vector<int>::iterator Cursor::SortIndex::find(const std::u32string& key, int position)
{
    return std::lower_bound(order.begin(), order.end(), position, [&](int row, int) {
        const int c = keys[size_t(row)].compare(key);
        return c < 0 || (c == 0 && row < position);
    });
}

void Cursor::SortIndex::add(int position, std::u32string key)
{
    for (int& p : order)
        if (p >= position)
            ++p;
    keys.insert(keys.begin() + position, std::move(key));
    order.insert(find(keys[size_t(position)], position), position);
}

void Cursor::SortIndex::drop(int position)
{
    order.erase(find(keys[size_t(position)], position));
    keys.erase(keys.begin() + position);
    for (int& p : order)
        if (p > position)
            --p;
}

void Cursor::SortIndex::rekey(int position, std::u32string key)
{
    if (keys[size_t(position)] == key)
        return;
    order.erase(find(keys[size_t(position)], position));
    keys[size_t(position)] = std::move(key);
    order.insert(find(keys[size_t(position)], position), position);
}

Cursor::SortIndex& Cursor::indexFor(int field)
{
    auto it = indexes_.find(field);
    if (it != indexes_.end())
        return it->second;
    SortIndex index;
    index.keys.reserve(rows_.size());
    for (int r = 0; r < int(rows_.size()); ++r)
        index.keys.push_back(keyOf(r, field));
    index.order.resize(rows_.size());
    // Sorting compares the first three letters of each key packed into one
    // number first (each rank + 1, so that a shorter key sorts first), which
    // settles most comparisons without reaching into the keys themselves.
    const auto& keys = index.keys;
    std::vector<std::pair<quint64, int>> heads(rows_.size());
    for (size_t r = 0; r < heads.size(); ++r) {
        quint64 head = 0;
        for (size_t i = 0; i < 3; ++i)
            head = (head << 21) | (i < keys[r].size() ? quint64(keys[r][i]) + 1 : 0);
        heads[r] = {head, int(r)};
    }
    std::sort(heads.begin(), heads.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const int c = keys[size_t(a.second)].compare(keys[size_t(b.second)]);
        return c < 0 || (c == 0 && a.second < b.second);
    });
    for (size_t i = 0; i < heads.size(); ++i)
        index.order[i] = heads[i].second;
    return indexes_.emplace(field, std::move(index)).first->second;
}

bool Cursor::locateIn(int field, const QVariant& value, bool prefix)
{
    if (fields_[size_t(field)]->kind() == FieldKind::Integer && !prefix) {
        // Integers: the first row with that value in cursor order is also the
        // first in ascending order of the field.
        const Value wanted = fromFieldVariant(value, FieldKind::Integer);
        for (size_t i = 0; i < rows_.size(); ++i)
            if (fromFieldVariant(toFieldVariant(rows_[i].values[size_t(field)], FieldKind::Integer),
                                 FieldKind::Integer) == wanted)
                return current_ = int(i), true;
        return false;
    }
    const QString text = value.toString();
    SortIndex& index = indexFor(field);
    const std::u32string wanted = turkish::key(text);
    auto it = index.find(wanted, -1);
    if (prefix) {
        if (it == index.order.end() || index.keys[size_t(*it)].compare(0, wanted.size(), wanted) != 0)
            return false;
        current_ = *it;
        return true;
    }
    for (; it != index.order.end() && index.keys[size_t(*it)] == wanted; ++it) {
        const Value& v = rows_[size_t(*it)].values[size_t(field)];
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
    if (!canModify())
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    changed_.clear();
    setState(State::Edit);
    notify(DataEvent::RecordChanged);
}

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

QVariant Cursor::fieldValue(int field) const
{
    if (!active() || field < 0 || field >= int(fields_.size()))
        return {};
    const FieldKind kind = fields_[size_t(field)]->kind();
    if (auto it = pending_.find(field); it != pending_.end())
        return toFieldVariant(it->second, kind);
    if (state_ == State::Insert || current_ < 0)
        return {};
    return toFieldVariant(rows_[size_t(current_)].values[size_t(field)], kind);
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
    return toFieldVariant(rows_[size_t(row)].values[size_t(field)], fields_[size_t(field)]->kind());
}

void Cursor::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    notify(DataEvent::UpdateRecord);
    notify(DataEvent::CheckBrowseMode);

    std::vector<std::pair<int, Value>> changes;
    for (int f : changed_)
        if (auto it = pending_.find(f); it != pending_.end())
            changes.emplace_back(f, it->second);

    if (state_ == State::Insert) {
        // The row as the file holds it, with what the file filled in.
        Row row = engine_->insertRow(layout_, changes);
        const int at = std::max(current_, 0);
        rows_.insert(rows_.begin() + at, std::move(row));
        current_ = at;
        for (auto& [field, index] : indexes_)
            index.add(at, keyOf(at, field));
    } else if (!changes.empty()) {
        // The row is replaced by the row as the file now holds it, in which
        // a trigger may have changed other fields too.
        engine_->updateRow(layout_, rows_[size_t(current_)], changes);
        for (auto& [field, index] : indexes_)
            index.rekey(current_, keyOf(current_, field));
    }
    const bool wrote = state_ == State::Insert || !changes.empty();
    pending_.clear();
    changed_.clear();
    bof_ = eof_ = false;
    setState(State::Browse);
    notify(DataEvent::DataSetChanged);
    if (wrote)
        written(rows_[size_t(current_)].rowid);
}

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
    Row& row = rows_[size_t(at)];
    // A refused delete keeps the row and any pending edit of it.
    engine_->deleteRow(layout_, row);
    const qint64 rowid = row.rowid;
    rows_.erase(rows_.begin() + at);
    for (auto& [field, index] : indexes_)
        index.drop(at);
    current_ = at < int(rows_.size()) ? at : int(rows_.size()) - 1;
    pending_.clear();
    changed_.clear();
    bof_ = eof_ = rows_.empty();
    setState(State::Browse);
    notify(DataEvent::DataSetChanged);
    written(rowid);
}
