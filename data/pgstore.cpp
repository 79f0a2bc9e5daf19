// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pgstore.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QLibrary>
#include <QtEndian>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace {

// libpq, loaded when content is first asked of a server: a program that reads
// a content file does not load it (and the libraries it brings: TLS,
// Kerberos, LDAP) at every start. It stays loaded to the end of the process.
struct Libpq {
#define KESTUVA_PQ_FUNCTIONS(X)                                                                            \
    X(PQclear)                                                                                             \
    X(PQcmdTuples)                                                                                         \
    X(PQconnectdbParams)                                                                                   \
    X(PQconninfoFree) X(PQconninfoParse)                                                                   \
        X(PQconsumeInput) X(PQerrorMessage) X(PQexec) X(PQexecParams) X(PQfinish) X(PQfreemem)             \
            X(PQgetCopyData) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQntuples)       \
                X(PQpingParams) X(PQreset) X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus) \
                    X(PQsetNoticeProcessor) X(PQstatus) X(PQtransactionStatus)
#define KESTUVA_PQ_POINTER(name) decltype(&::name) name = nullptr;
    KESTUVA_PQ_FUNCTIONS(KESTUVA_PQ_POINTER)
#undef KESTUVA_PQ_POINTER
    QString loadError;   // empty once every function was found

    static const Libpq& get()
    {
        static const Libpq table = [] {
            Libpq t;
            QLibrary library(QStringLiteral("pq"), 5);
            if (!library.load()) {
                t.loadError = library.errorString();
                return t;
            }
#define KESTUVA_PQ_RESOLVE(name)                                         \
    t.name = reinterpret_cast<decltype(t.name)>(library.resolve(#name)); \
    if (!t.name && t.loadError.isEmpty())                                \
        t.loadError = library.errorString();
            KESTUVA_PQ_FUNCTIONS(KESTUVA_PQ_RESOLVE)
#undef KESTUVA_PQ_RESOLVE
            return t;
        }();
        return table;
    }
#undef KESTUVA_PQ_FUNCTIONS
};

[[noreturn]] void raise(const QString& text);

// The library's functions; raises when it cannot be loaded.
const Libpq& pq()
{
    const Libpq& t = Libpq::get();
    if (!t.loadError.isEmpty())
        raise(QStringLiteral("The PostgreSQL client library (libpq) could not be loaded: %1").arg(t.loadError));
    return t;
}

struct ResultFree {
    void operator()(PGresult* r) const { pq().PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct MemoryFree {
    void operator()(char* p) const { pq().PQfreemem(p); }
};
// Memory libpq handed out (a COPY's row message).
using LibpqMemory = std::unique_ptr<char, MemoryFree>;

QString cleaned(const QString& text)
{
    // libpq's texts run over several lines ("...failed: ...\n\tIs the
    // server running...?"): one line, without trailing spaces or full stops.
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    t = t.simplified();
    while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'.' || t.back().unicode() < 0x20))
        t.chop(1);
    return t;
}

[[noreturn]] void raise(const QString& text) { throw Error(ErrorKind::Ole, cleaned(text)); }

// The kind a column of this server type gives (its domain's base type for a domain).
ColumnKind kindOfType(const QString& type, bool autoIncrement)
{
    if (type == QLatin1String("int2"))
        return autoIncrement ? ColumnKind::AutoInc : ColumnKind::SmallInt;
    if (type == QLatin1String("int4"))
        return autoIncrement ? ColumnKind::AutoInc : ColumnKind::Integer;
    if (type == QLatin1String("int8"))
        return ColumnKind::LargeInt;
    if (type == QLatin1String("varchar") || type == QLatin1String("bpchar") || type == QLatin1String("name"))
        return ColumnKind::WideString;
    if (type == QLatin1String("text"))
        return ColumnKind::Memo;
    if (type == QLatin1String("bytea"))
        return ColumnKind::Blob;
    if (type == QLatin1String("char"))
        return ColumnKind::FixedChar;
    if (type == QLatin1String("float4") || type == QLatin1String("float8"))
        return ColumnKind::Float;
    if (type == QLatin1String("numeric") || type == QLatin1String("money"))
        return ColumnKind::BCD;
    if (type == QLatin1String("bool"))
        return ColumnKind::Boolean;
    if (type == QLatin1String("date"))
        return ColumnKind::Date;
    if (type == QLatin1String("time") || type == QLatin1String("timetz"))
        return ColumnKind::Time;
    if (type == QLatin1String("timestamp") || type == QLatin1String("timestamptz"))
        return ColumnKind::DateTime;
    if (type == QLatin1String("uuid"))
        return ColumnKind::Guid;
    // json, arrays, ranges, ...: libpq gives every value, as a variant would.
    return ColumnKind::Variant;
}

bool isIntegerKind(ColumnKind k)
{
    return k == ColumnKind::SmallInt || k == ColumnKind::Integer || k == ColumnKind::AutoInc
        || k == ColumnKind::Word || k == ColumnKind::LargeInt;
}

// A row's place (ctid) as its rowid: block and line.
qint64 rowidOf(const char* tid)
{
    return qint64(qFromBigEndian<quint32>(tid)) << 16 | qFromBigEndian<quint16>(tid + 4);
}

QByteArray tidText(qint64 rowid)
{
    return '(' + QByteArray::number(rowid >> 16) + ',' + QByteArray::number(rowid & 0xFFFF) + ')';
}

// What a statement reads of a row: its place, then the layout's columns,
// integers as int8 (binary results are then one shape for all).
QString selectList(const RowLayout& layout)
{
    QString s = QStringLiteral("ctid");
    for (qsizetype i = 0; i < layout.columns.size(); ++i) {
        s += QStringLiteral(", ") + quotedIdentifier(layout.columns.at(i));
        if (layout.affinities[size_t(i)] == Affinity::Integer)
            s += QStringLiteral("::int8");
    }
    return s;
}

// A value of a binary result or COPY field of a column of that affinity.
Value valueOf(const char* data, int length, Affinity affinity)
{
    if (length < 0)
        return {};
    switch (affinity) {
    case Affinity::Integer: return Value::integer(qFromBigEndian<qint64>(data));
    case Affinity::Blob: return Value::bytes(QByteArray(data, length));
    default: return Value::text(QByteArray(data, length));
    }
}

// The rows of a table as read, served to the cursor by rowid. The rows stay
// as the server sent them (binary COPY, each row's fields one after the
// other): the values read at once are taken out while they come, the others
// (descriptions, pictures) only when the cursor asks for their row.
class HeldRows : public RowReader {
public:
    explicit HeldRows(const RowLayout& layout) : affinities(layout.affinities) {}

    std::vector<Affinity> affinities;           // by layout column
    std::vector<qint64> rowids;                 // in the table's order
    std::vector<const char*> places;            // by row: its first field after the ctid
    std::vector<std::vector<Value>> columns;    // by layout column: its values by row, when read at once (then handed on)
    std::vector<std::pair<qint64, int>> byId;   // (rowid, row), sorted
    // What `places` point into: the rows as they came, one after the other
    // in large blocks (the last one used up to `used`), and rows put
    // together from several messages.
    std::vector<QByteArray> blocks;
    qsizetype used = 0;
    std::vector<QByteArray> pieces;

    // Room for `size` bytes at the end of the last block, or in a new one,
    // each twice the one before (from 64 KiB to 16 MiB).
    char* room(qsizetype size)
    {
        if (blocks.empty() || blocks.back().size() - used < size) {
            constexpr qsizetype huge = 2 << 20;
            const qsizetype room =
                std::max(size, blocks.empty() ? qsizetype(64) << 10 : std::min(blocks.back().size() * 2, qsizetype(16) << 20));
            QByteArray& block = blocks.emplace_back(room >= 2 * huge ? room + huge : room, Qt::Uninitialized);
            used = 0;
            if (room >= 2 * huge) {
                // Large blocks in large pages where the system has them (the
                // room starting at one): the content is written once, as it
                // comes, and a fault for every 4 KiB of it costs more than the copy.
                const auto at = reinterpret_cast<quintptr>(block.data());
                used = qsizetype(((at + huge - 1) & ~quintptr(huge - 1)) - at);
#ifdef MADV_HUGEPAGE
                madvise(block.data() + used, size_t(block.size() - used) & ~size_t(huge - 1), MADV_HUGEPAGE);
#endif
            }
        }
        return blocks.back().data() + used;
    }

    void index()
    {
        byId.reserve(rowids.size());
        for (size_t i = 0; i < rowids.size(); ++i)
            byId.emplace_back(rowids[i], int(i));
        if (!std::is_sorted(byId.begin(), byId.end()))
            std::sort(byId.begin(), byId.end());
    }
    SnapshotRow row(qint64 rowid) const override
    {
        const char* p = place(rowid);
        SnapshotRow r;
        r.rowid = rowid;
        r.values.reserve(affinities.size());
        for (size_t c = 0; c < affinities.size(); ++c) {
            const qint32 length = qFromBigEndian<qint32>(p);
            p += 4;
            r.values.push_back(valueOf(p, length, affinities[c]));
            p += std::max<qint32>(length, 0);
        }
        return r;
    }
    SnapshotRow readable(qint64 rowid, std::vector<std::pair<int, Error>>&) const override { return row(rowid); }
    // Nothing here changes once read: any thread reads it as it stands.
    std::vector<Value> heads(int column, const std::vector<qint64>& ids, int bytes) const override
    {
        std::vector<Value> heads(ids.size());
        if (column < 0 || size_t(column) >= affinities.size())
            return heads;
        const Affinity affinity = affinities[size_t(column)];
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = std::lower_bound(byId.begin(), byId.end(), std::make_pair(ids[i], 0));
            if (it == byId.end() || it->first != ids[i])
                continue;
            const char* p = places[size_t(it->second)];
            for (int c = 0; c < column; ++c)
                p += 4 + std::max<qint32>(qFromBigEndian<qint32>(p), 0);
            const qint32 length = qFromBigEndian<qint32>(p);
            p += 4;
            const bool cut = affinity != Affinity::Integer && length > 0;
            heads[i] = valueOf(p, cut ? int(utf8Head(p, length, bytes)) : length, affinity);
        }
        return heads;
    }

private:
    const char* place(qint64 rowid) const
    {
        auto it = std::lower_bound(byId.begin(), byId.end(), std::make_pair(rowid, 0));
        if (it == byId.end() || it->first != rowid)
            raise(QStringLiteral("The row is not in the content read"));
        return places[size_t(it->second)];
    }
};

// Reads a binary COPY's rows as they come. The server sends a row a message;
// the whole rows of a message are copied to the end of the rows held (and
// libpq's message freed at once, so that the next one takes its place), and
// a row that runs over several is put together.
class CopyRows {
public:
    CopyRows(HeldRows& held, const std::vector<bool>& atOnce, const QString& table)
        : held_(held), atOnce_(atOnce), table_(table)
    {
    }

    void take(char* message, int size)
    {
        LibpqMemory owned(message);
        if (pending_.isEmpty()) {
            char* copy = held_.room(size);
            std::memcpy(copy, message, size_t(size));
            const qsizetype at = parse(copy, size);
            // What was taken stays; the rest goes on with the next message.
            held_.used += at;
            if (at < size)
                pending_.append(copy + at, size - at);
            taken_ = false;
            return;
        }
        pending_.append(message, size);
        const qsizetype at = parse(pending_.constData(), pending_.size());
        if (taken_) {
            // Its rows point into it: it is kept, the rest goes on alone.
            QByteArray rest = pending_.mid(at);
            held_.pieces.push_back(std::move(pending_));
            pending_ = std::move(rest);
            taken_ = false;
        } else {
            pending_.remove(0, at);
        }
    }
    void finish() const
    {
        if (!ended_ || !pending_.isEmpty())
            raise(QStringLiteral("The server's rows of %1 ended too early").arg(table_));
    }

private:
    [[noreturn]] void malformed() const
    {
        raise(QStringLiteral("The server's rows of %1 are not in the expected form").arg(table_));
    }
    // Takes the whole rows from p on; where the rows taken end.
    qsizetype parse(const char* p, qsizetype size)
    {
        qsizetype at = 0;
        if (!header_) {
            if (size < 19)
                return 0;
            if (std::memcmp(p, "PGCOPY\n\377\r\n\0", 11) != 0)
                malformed();
            const qsizetype extension = qFromBigEndian<quint32>(p + 15);
            if (size < 19 + extension)
                return 0;
            at = 19 + extension;
            header_ = true;
        }
        const int width = int(held_.affinities.size()) + 1;
        while (!ended_ && at + 2 <= size) {
            const qint16 fields = qFromBigEndian<qint16>(p + at);
            if (fields == -1) {
                ended_ = true;
                at += 2;
                break;
            }
            if (fields != width)
                malformed();
            // The whole row must be here before any of it is taken.
            qsizetype q = at + 2;
            for (int f = 0; f < width && q <= size; ++f)
                q = q + 4 > size ? size + 1 : q + 4 + std::max<qint32>(qFromBigEndian<qint32>(p + q), 0);
            if (q > size)
                break;
            q = at + 2;
            if (qFromBigEndian<qint32>(p + q) != 6)
                malformed();
            held_.rowids.push_back(rowidOf(p + q + 4));
            q += 10;
            held_.places.push_back(p + q);
            for (size_t c = 0; c + 1 < size_t(width); ++c) {
                const qint32 length = qFromBigEndian<qint32>(p + q);
                q += 4;
                if (atOnce_[c])
                    held_.columns[c].push_back(valueOf(p + q, length, held_.affinities[c]));
                q += std::max<qint32>(length, 0);
            }
            taken_ = true;
            at = q;
        }
        return at;
    }

    HeldRows& held_;
    const std::vector<bool>& atOnce_;
    QString table_;
    QByteArray pending_;
    bool header_ = false;
    bool ended_ = false;
    bool taken_ = false;   // rows were taken from the piece parsed last
};

// One parameter as libpq takes it: integers and reals as text, texts and
// bytes in binary form (a text's UTF-8, which the column's type takes as it
// is: bytea its bytes, text and varchar their characters), so that nothing
// in a value is read as an escape.
struct Params {
    std::vector<QByteArray> held;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    void add(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Null:
            held.emplace_back();
            formats.push_back(0);
            break;
        case Value::Type::Integer:
            held.push_back(QByteArray::number(v.toInteger()));
            formats.push_back(0);
            break;
        case Value::Type::Real:
            held.push_back(QByteArray::number(v.toReal(), 'g', 17));
            formats.push_back(0);
            break;
        case Value::Type::Text:
        case Value::Type::Bytes:
            held.push_back(v.rawBytes());
            formats.push_back(1);
            break;
        }
        values.push_back(nullptr);   // seal() points it at `held`
        lengths.push_back(int(held.back().size()));
    }
    void addText(const QByteArray& text)
    {
        held.push_back(text);
        formats.push_back(0);
        values.push_back(nullptr);
        lengths.push_back(int(text.size()));
    }
    // After every add: the pointers into `held`, which no longer moves.
    void seal(const std::vector<bool>& isNull)
    {
        for (size_t i = 0; i < held.size(); ++i)
            values[i] = isNull[i] ? nullptr : held[i].constData();
    }
};

}   // namespace

PgStore::PgStore() = default;

PgStore::~PgStore() { close(); }

QString PgStore::shownConnection(const QString& conninfo)
{
    const QByteArray text = conninfo.toUtf8();
    const bool structured = text.contains('=') || text.startsWith("postgresql://") || text.startsWith("postgres://");
    if (!structured)
        return QStringLiteral("dbname=") + conninfo;
    char* error = nullptr;
    PQconninfoOption* options = pq().PQconninfoParse(text.constData(), &error);
    if (!options) {
        pq().PQfreemem(error);
        return QStringLiteral("a connection text that cannot be read");
    }
    QStringList pairs;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        // Secrets: "*" in libpq's display character, and the password itself.
        const QByteArray key = o->keyword;
        if (key == "password" || key == "sslpassword" || (o->dispchar && *o->dispchar == '*'))
            continue;
        QString value = QString::fromUtf8(o->val);
        if (value.isEmpty() || value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('\''))
            || value.contains(QLatin1Char('\\'))) {
            value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
            value = QLatin1Char('\'') + value + QLatin1Char('\'');
        }
        pairs.append(QString::fromUtf8(key) + QLatin1Char('=') + value);
    }
    pq().PQconninfoFree(options);
    return pairs.join(QLatin1Char(' '));
}

void PgStore::open(const QString& conninfo)
{
    close();
    shown_ = shownConnection(conninfo);
    conninfo_ = conninfo.toUtf8();
    const bool structured = conninfo_.contains('=') || conninfo_.startsWith("postgresql://")
        || conninfo_.startsWith("postgres://");
    if (structured) {
        char* error = nullptr;
        if (PQconninfoOption* options = pq().PQconninfoParse(conninfo_.constData(), &error)) {
            pq().PQconninfoFree(options);
        } else {
            // Its reason may quote a piece of the text, which may be a password.
            QString reason = QString::fromUtf8(error ? error : "");
            pq().PQfreemem(error);
            const QString folded = conninfo.toLower();
            if (folded.contains(QLatin1String("password")) || folded.contains(QLatin1Char('@')))
                reason = QStringLiteral("not shown, as the text may hold a password");
            raise(QStringLiteral("The database server's connection text is not valid (%1)").arg(cleaned(reason)));
        }
    }
    PGconn* conn = connectNew();
    if (!conn)
        raise(QStringLiteral("Could not connect to the database server (%1): out of memory").arg(shown_));
    if (pq().PQstatus(conn) != CONNECTION_OK) {
        try {
            connectFailed(conn);
        } catch (...) {
            pq().PQfinish(conn);
            throw;
        }
    }
    conn_ = conn;
    // Notices (a trigger's RAISE NOTICE) are not the user's business.
    pq().PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    try {
        setUp();
    } catch (...) {
        close();
        throw;
    }
}

PGconn* PgStore::connectNew() const
{
    // The connection text's own settings win over the defaults before it;
    // the encoding after it is the program's.
    std::vector<const char*> keys, values;
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT")) {
        keys.push_back("connect_timeout");
        values.push_back("10");
    }
    keys.push_back("fallback_application_name");
    values.push_back("kestuva");
    keys.push_back("dbname");
    values.push_back(conninfo_.constData());
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return pq().PQconnectdbParams(keys.data(), values.data(), 1);
}

void PgStore::connectFailed(PGconn* conn) const
{
    const QString reason = cleaned(QString::fromUtf8(pq().PQerrorMessage(conn)));
    // Whether a server answered tells an unreachable one from a refused
    // login (whatever language the texts are in).
    std::vector<const char*> keys{"dbname", nullptr};
    std::vector<const char*> values{conninfo_.constData(), nullptr};
    switch (pq().PQpingParams(keys.data(), values.data(), 1)) {
    case PQPING_OK:
        raise(QStringLiteral("The database server refused the connection (%1): %2").arg(shown_, reason));
    case PQPING_REJECT:
        raise(QStringLiteral("The database server does not take connections now (%1): %2").arg(shown_, reason));
    default:
        raise(QStringLiteral("Could not reach the database server (%1): %2").arg(shown_, reason));
    }
}

void PgStore::setUp()
{
    const QByteArray sql = "SET lock_timeout = " + QByteArray::number(lockTimeoutMs_);
    Result r(pq().PQexec(conn_, sql.constData()));
    if (pq().PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        raise(QString::fromUtf8(pq().PQresultErrorMessage(r.get())));
}

void PgStore::close()
{
    if (conn_)
        pq().PQfinish(conn_);
    conn_ = nullptr;
    tables_.clear();
}

void PgStore::setBusyTimeout(int ms)
{
    lockTimeoutMs_ = std::max(ms, 1);
    if (conn_ && pq().PQstatus(conn_) == CONNECTION_OK)
        setUp();
}

void PgStore::ready()
{
    if (!conn_)
        raise(QStringLiteral("The database is not open"));
    // A server that stopped, or ended this session, has said so by now:
    // reading what it sent tells. Twice: its last words, then the end of
    // the connection (a read of a live one finds nothing and waits not).
    if (pq().PQconsumeInput(conn_))
        pq().PQconsumeInput(conn_);
    if (pq().PQstatus(conn_) == CONNECTION_OK && pq().PQtransactionStatus(conn_) == PQTRANS_IDLE)
        return;
    pq().PQreset(conn_);
    if (pq().PQstatus(conn_) != CONNECTION_OK)
        connectFailed(conn_);
    pq().PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    setUp();
}

const PgStore::TableInfo& PgStore::table(const QString& name)
{
    const QString key = name.toUpper();
    if (auto it = tables_.find(key); it != tables_.end())
        return it->second;
    ready();
    const QByteArray n = name.toUtf8();
    const char* one[] = {n.constData()};
    // A stored table of that name, letter case ignored, as the search path
    // finds it; where two differ only in case, the one spelled as asked.
    Result found(pq().PQexecParams(conn_,
                                   "SELECT c.oid::text, c.oid::regclass::text, c.reltuples::int8 FROM pg_class c "
                                   "WHERE c.relkind IN ('r', 'p') AND lower(c.relname) = lower($1) "
                                   "AND pg_table_is_visible(c.oid) "
                                   "ORDER BY c.relname = $1 DESC, c.relname = lower($1) DESC, c.relname LIMIT 1",
                                   1, nullptr, one, nullptr, nullptr, 0));
    if (pq().PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
        if (pq().PQstatus(conn_) != CONNECTION_OK)
            raise(QStringLiteral("The connection to the database server (%1) was lost: %2")
                      .arg(shown_, QString::fromUtf8(pq().PQerrorMessage(conn_))));
        raise(QString::fromUtf8(pq().PQresultErrorField(found.get(), PG_DIAG_MESSAGE_PRIMARY)));
    }
    if (pq().PQntuples(found.get()) == 0)
        raise(QStringLiteral("no such table: ") + name);
    TableInfo info;
    const QByteArray oid = pq().PQgetvalue(found.get(), 0, 0);
    info.relation = QString::fromUtf8(pq().PQgetvalue(found.get(), 0, 1));
    info.rows = QByteArray(pq().PQgetvalue(found.get(), 0, 2)).toLongLong();
    const char* byOid[] = {oid.constData()};
    Result columns(pq().PQexecParams(
        conn_,
        "SELECT a.attname, coalesce(b.typname, t.typname), "
        "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_type b ON t.typtype = 'd' AND b.oid = t.typbasetype "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        1, nullptr, byOid, nullptr, nullptr, 0));
    Result primary(pq().PQexecParams(conn_,
                                     "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                                     "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = $1::oid AND i.indisprimary "
                                     "ORDER BY array_position(i.indkey::int2[], a.attnum)",
                                     1, nullptr, byOid, nullptr, nullptr, 0));
    if (pq().PQresultStatus(columns.get()) != PGRES_TUPLES_OK || pq().PQresultStatus(primary.get()) != PGRES_TUPLES_OK)
        raise(QString::fromUtf8(pq().PQerrorMessage(conn_)));
    for (int i = 0; i < pq().PQntuples(columns.get()); ++i) {
        ColumnInfo c;
        c.name = QString::fromUtf8(pq().PQgetvalue(columns.get(), i, 0));
        c.kind = kindOfType(QString::fromUtf8(pq().PQgetvalue(columns.get(), i, 1)),
                            *pq().PQgetvalue(columns.get(), i, 2) == 't');
        c.affinity = isIntegerKind(c.kind) ? Affinity::Integer
            : c.kind == ColumnKind::Blob   ? Affinity::Blob
                                           : Affinity::Text;
        info.columns.push_back(std::move(c));
    }
    for (int i = 0; i < pq().PQntuples(primary.get()); ++i)
        info.primaryKey.append(QString::fromUtf8(pq().PQgetvalue(primary.get(), i, 0)));
    return tables_.emplace(key, std::move(info)).first->second;
}

std::vector<ColumnInfo> PgStore::columns(const QString& name) { return table(name).columns; }

RowLayout PgStore::layout(const QString& name, const QStringList& columns)
{
    const TableInfo& info = table(name);
    RowLayout layout;
    layout.table = info.relation;
    layout.rowidName = QStringLiteral("ctid");
    for (const QString& column : columns) {
        auto it = std::find_if(info.columns.begin(), info.columns.end(), [&](const ColumnInfo& c) {
            return c.name.compare(column, Qt::CaseInsensitive) == 0;
        });
        if (it == info.columns.end())
            raise(QStringLiteral("no such column: ") + column);
        layout.columns.append(it->name);
        // Integers are read as int8; a text column that the field takes as
        // bytes (or the other way round) keeps its own kind.
        layout.affinities.push_back(it->affinity);
    }
    layout.keyColumns = info.primaryKey;
    layout.primaryKey = !info.primaryKey.isEmpty();
    return layout;
}

TableSnapshot PgStore::readTable(PGconn* conn, const RowLayout& layout, const std::vector<bool>& atOnce,
                                 qint64 expected)
{
    auto held = std::make_shared<HeldRows>(layout);
    std::vector<bool> now(size_t(layout.columns.size()), false);
    for (size_t i = 0; i < now.size() && i < atOnce.size(); ++i)
        now[i] = atOnce[i];
    held->columns.resize(now.size());
    // Room for the rows the server expects (its statistics), so that the
    // lists are not moved while they grow.
    if (expected > 0) {
        const auto rows = size_t(std::min<qint64>(expected, 10'000'000));
        held->rowids.reserve(rows);
        held->places.reserve(rows);
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i])
                held->columns[i].reserve(rows);
    }
    QString sql = QStringLiteral("COPY (SELECT ") + selectList(layout) + QStringLiteral(" FROM ") + layout.table;
    if (!layout.keyColumns.isEmpty()) {
        QStringList order;
        for (const QString& k : layout.keyColumns)
            order.append(quotedIdentifier(k));
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    sql += QStringLiteral(") TO STDOUT (FORMAT binary)");
    Result begun(pq().PQexec(conn, sql.toUtf8().constData()));
    if (pq().PQresultStatus(begun.get()) != PGRES_COPY_OUT)
        raise(QString::fromUtf8(pq().PQresultErrorField(begun.get(), PG_DIAG_MESSAGE_PRIMARY)
                                    ? pq().PQresultErrorField(begun.get(), PG_DIAG_MESSAGE_PRIMARY)
                                    : pq().PQerrorMessage(conn)));
    CopyRows rows(*held, now, layout.table);
    std::optional<Error> failed;
    char* buffer = nullptr;
    int n;
    while ((n = pq().PQgetCopyData(conn, &buffer, 0)) > 0) {
        if (failed) {
            pq().PQfreemem(buffer);
            continue;
        }
        try {
            rows.take(buffer, n);
        } catch (const Error& e) {
            failed = e;
        }
    }
    Result end(pq().PQgetResult(conn));
    const bool ok = n == -1 && end && pq().PQresultStatus(end.get()) == PGRES_COMMAND_OK;
    const QString why = end && pq().PQresultErrorField(end.get(), PG_DIAG_MESSAGE_PRIMARY)
        ? QString::fromUtf8(pq().PQresultErrorField(end.get(), PG_DIAG_MESSAGE_PRIMARY))
        : QString::fromUtf8(pq().PQerrorMessage(conn));
    while (PGresult* more = pq().PQgetResult(conn))
        pq().PQclear(more);
    if (!ok)
        raise(why);
    if (failed)
        throw *failed;
    rows.finish();
    held->index();

    TableSnapshot snapshot;
    snapshot.rowids = held->rowids;
    snapshot.columns = std::move(held->columns);
    snapshot.reader = std::move(held);
    return snapshot;
}

int PgStore::readThreads() const { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

namespace {
void run(PGconn* conn, const char* sql)
{
    Result r(pq().PQexec(conn, sql));
    if (pq().PQresultStatus(r.get()) != PGRES_COMMAND_OK && pq().PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        raise(QString::fromUtf8(pq().PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY)
                                    ? pq().PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY)
                                    : pq().PQerrorMessage(conn)));
}
}

std::vector<std::exception_ptr> PgStore::readSnapshot(const std::vector<TableRequest>& tables, int threads,
                                                      const TableTaker& take)
{
    std::vector<std::exception_ptr> errors(tables.size());
    if (tables.empty())
        return errors;
    std::vector<qint64> expected;
    for (const TableRequest& t : tables) {
        qint64 rows = -1;
        for (const auto& [name, info] : tables_)
            if (info.relation == t.layout->table)
                rows = info.rows;
        expected.push_back(rows);
    }
    // One moment of the content for every table, held only while they are
    // read: no transaction stays open while the program waits. Each table
    // from its first page, so that the rows come in the order the table
    // keeps them, not from where another scan is.
    const char* begin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    const char* fromStart = "SET LOCAL synchronize_seqscans = off";
    try {
        ready();
        run(conn_, begin);
        run(conn_, fromStart);
    } catch (...) {
        if (conn_ && pq().PQstatus(conn_) == CONNECTION_OK)
            pq().PQclear(pq().PQexec(conn_, "ROLLBACK"));
        std::fill(errors.begin(), errors.end(), std::current_exception());
        return errors;
    }
    // Further connections read other tables of the same moment (the first
    // one's snapshot, exported); where one cannot be had, fewer read.
    std::vector<PGconn*> helpers;
    // Several connections pay for themselves only on much content: each
    // costs a login (a few milliseconds with SCRAM).
    qint64 rows = 0;
    for (qint64 e : expected)
        rows += std::max<qint64>(e, 0);
    if (threads > 1 && tables.size() > 1 && rows >= readApartFrom_) {
        try {
            Result id(pq().PQexec(conn_, "SELECT pg_export_snapshot()"));
            if (pq().PQresultStatus(id.get()) == PGRES_TUPLES_OK) {
                const QByteArray snapshot = pq().PQgetvalue(id.get(), 0, 0);
                const bool plain = std::all_of(snapshot.begin(), snapshot.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
                });
                for (int i = 1; plain && i < std::min<int>(threads, int(tables.size())); ++i) {
                    PGconn* c = connectNew();
                    if (!c || pq().PQstatus(c) != CONNECTION_OK) {
                        pq().PQfinish(c);
                        break;
                    }
                    pq().PQsetNoticeProcessor(
                        c, [](void*, const char*) {}, nullptr);
                    try {
                        run(c, begin);
                        run(c, ("SET TRANSACTION SNAPSHOT '" + snapshot + "'").constData());
                        run(c, fromStart);
                    } catch (const Error&) {
                        pq().PQfinish(c);
                        break;
                    }
                    helpers.push_back(c);
                }
            }
        } catch (...) {
        }
    }

    lastReadConnections_ = 1 + int(helpers.size());
    std::vector<char> done(tables.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&](PGconn* c) {
        for (size_t i; (i = next++) < tables.size();) {
            std::optional<TableSnapshot> read;
            try {
                // A table that cannot be read (no right to) leaves the others readable.
                run(c, "SAVEPOINT kestuva_table");
                try {
                    read = readTable(c, *tables[i].layout, *tables[i].atOnce, expected[i]);
                    run(c, "RELEASE SAVEPOINT kestuva_table");
                } catch (...) {
                    errors[i] = std::current_exception();
                    done[i] = 1;
                    if (pq().PQstatus(c) != CONNECTION_OK)
                        return;   // the tables left go to the other connections
                    run(c, "ROLLBACK TO SAVEPOINT kestuva_table");
                    continue;
                }
            } catch (...) {
                if (!errors[i])
                    errors[i] = std::current_exception();
                done[i] = 1;
                return;
            }
            try {
                take(i, std::move(*read));
            } catch (...) {
                errors[i] = std::current_exception();
            }
            done[i] = 1;
        }
    };
    {
        std::vector<std::thread> running;
        for (PGconn* c : helpers)
            running.emplace_back(work, c);
        work(conn_);
        for (std::thread& t : running)
            t.join();
    }
    for (PGconn* c : helpers) {
        pq().PQclear(pq().PQexec(c, "COMMIT"));
        pq().PQfinish(c);
    }
    std::exception_ptr lost;
    if (pq().PQstatus(conn_) == CONNECTION_OK) {
        try {
            run(conn_, "COMMIT");
        } catch (...) {
            lost = std::current_exception();
        }
    } else {
        lost = std::make_exception_ptr(Error(
            ErrorKind::Ole, cleaned(QStringLiteral("The connection to the database server (%1) was lost: %2").arg(shown_, QString::fromUtf8(pq().PQerrorMessage(conn_))))));
    }
    for (size_t i = 0; i < tables.size(); ++i)
        if (!done[i])
            errors[i] = lost ? lost
                             : std::make_exception_ptr(Error(ErrorKind::Ole, QStringLiteral("The table was not read")));
    return errors;
}

PgStore::Written PgStore::write(const RowLayout& layout, const QString& sql, const std::vector<Value>& params,
                                const std::vector<bool>& asText, bool returning)
{
    ready();
    Params p;
    std::vector<bool> isNull;
    for (size_t i = 0; i < params.size(); ++i) {
        if (asText[i])
            p.addText(params[i].rawBytes());
        else
            p.add(params[i]);
        isNull.push_back(params[i].isNull());
    }
    p.seal(isNull);
    const QByteArray text = sql.toUtf8();
    Result r(pq().PQexecParams(conn_, text.constData(), int(params.size()), nullptr, p.values.data(), p.lengths.data(),
                               p.formats.data(), 1));
    const ExecStatusType status = pq().PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (pq().PQstatus(conn_) != CONNECTION_OK)
            raise(QStringLiteral("The connection to the database server (%1) was lost; nothing was written: %2")
                      .arg(shown_, QString::fromUtf8(pq().PQerrorMessage(conn_))));
        const char* primary = pq().PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        raise(QString::fromUtf8(primary ? primary : pq().PQresultErrorMessage(r.get())));
    }
    Written w;
    w.count = QByteArray(pq().PQcmdTuples(r.get())).toLongLong();
    if (returning) {
        for (int row = 0; row < pq().PQntuples(r.get()); ++row) {
            SnapshotRow s;
            s.rowid = rowidOf(pq().PQgetvalue(r.get(), row, 0));
            for (qsizetype c = 0; c < layout.columns.size(); ++c) {
                const int col = int(c) + 1;
                s.values.push_back(pq().PQgetisnull(r.get(), row, col)
                                       ? Value()
                                       : valueOf(pq().PQgetvalue(r.get(), row, col), pq().PQgetlength(r.get(), row, col),
                                                 layout.affinities[size_t(c)]));
            }
            w.rows.push_back(std::move(s));
        }
    }
    return w;
}

namespace {
// "ctid = $n AND c1 IS NOT DISTINCT FROM $n+1 AND ...": the row where the
// snapshot read it, still holding every value read.
QString rowMatch(const RowLayout& layout, int first)
{
    QString where = QStringLiteral(" WHERE ctid = $%1::tid").arg(first);
    for (qsizetype i = 0; i < layout.columns.size(); ++i)
        where += QStringLiteral(" AND %1 IS NOT DISTINCT FROM $%2").arg(quotedIdentifier(layout.columns.at(i))).arg(first + 1 + i);
    return where;
}
}

void PgStore::updateRow(const RowLayout& layout, SnapshotRow& row, const std::vector<std::pair<int, Value>>& changes)
{
    if (changes.empty())
        return;
    QString sql = QStringLiteral("UPDATE ") + layout.table + QStringLiteral(" SET ");
    std::vector<Value> params;
    std::vector<bool> asText;
    for (size_t i = 0; i < changes.size(); ++i) {
        sql += (i ? QStringLiteral(", ") : QString()) + quotedIdentifier(layout.columns.at(changes[i].first))
            + QStringLiteral(" = $%1").arg(i + 1);
        params.push_back(changes[i].second);
        asText.push_back(false);
    }
    sql += rowMatch(layout, int(params.size()) + 1) + QStringLiteral(" RETURNING ") + selectList(layout);
    params.push_back(Value::text(tidText(row.rowid)));
    asText.push_back(true);
    for (qsizetype i = 0; i < layout.columns.size(); ++i) {
        params.push_back(row.values[size_t(i)]);
        asText.push_back(false);
    }
    Written w = write(layout, sql, params, asText, true);
    if (w.rows.empty())
        raise(QStringLiteral("Row cannot be located for updating. Some values may have "
                             "been changed since it was last read"));
    row = std::move(w.rows.front());
}

SnapshotRow PgStore::insertRow(const RowLayout& layout, const std::vector<std::pair<int, Value>>& values)
{
    QString sql = QStringLiteral("INSERT INTO ") + layout.table;
    std::vector<Value> params;
    if (values.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const auto& [column, value] : values) {
            names.append(quotedIdentifier(layout.columns.at(column)));
            params.push_back(value);
            marks.append(QStringLiteral("$%1").arg(params.size()));
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + u')';
    }
    sql += QStringLiteral(" RETURNING ") + selectList(layout);
    Written w = write(layout, sql, params, std::vector<bool>(params.size(), false), true);
    if (w.rows.empty())
        raise(QStringLiteral("The row could not be added"));
    return std::move(w.rows.front());
}

void PgStore::deleteRow(const RowLayout& layout, const SnapshotRow& row)
{
    const QString sql = QStringLiteral("DELETE FROM ") + layout.table + rowMatch(layout, 1);
    std::vector<Value> params{Value::text(tidText(row.rowid))};
    std::vector<bool> asText{true};
    for (qsizetype i = 0; i < layout.columns.size(); ++i) {
        params.push_back(row.values[size_t(i)]);
        asText.push_back(false);
    }
    if (write(layout, sql, params, asText, false).count == 0)
        raise(QStringLiteral("Row cannot be located for deleting. Some values may have "
                             "been changed since it was last read"));
}
