// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Opens a content file made from the input with the data module and reads all
// of it. An input that starts with kBuiltMarker describes a well-formed file,
// built here with SQLite: which tables exist and in what form, their columns
// (names in any letter case, extra and missing ones), declared types, and rows
// of values of every storage class and size (see buildFile). Any other input
// is written as the file as it is.
//
// Besides the sanitizers' findings it checks that
// - every reported error has a message, and a cursor that did not open had an
//   error reported;
// - locating a row by its name (and by the name's beginning) finds a row with
//   that name, and locating by KODU a row with that number;
// - the file's bytes are the same once the data module has closed.
#include "datamodule.h"
#include "error.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kBuiltMarker = 0xB5;

constexpr qsizetype KiB = 1024;
constexpr qsizetype MiB = 1024 * KiB;
// All text and byte values of one built file together; it keeps one input
// within a second or two under the sanitizers while leaving room to pass
// 4 MiB with values of the sizes below.
constexpr qsizetype kMaxValueBytes = 5 * MiB + 256 * KiB;
// Sizes at which memory allocators change how they serve a request.
constexpr qsizetype kSpecialSizes[] = {64 * KiB, 128 * KiB, 2 * MiB, 4 * MiB};

[[noreturn]] void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "data_fuzzer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Reads the input front to back; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
    uint64_t number(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }
    QByteArray take(size_t n)
    {
        n = std::min(n, size_t(end_ - p_));
        QByteArray r(reinterpret_cast<const char*>(p_), qsizetype(n));
        p_ += n;
        return r;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// ---- The well-formed file ------------------------------------------------

struct TypeChoice {
    const char* sql;
    bool generated = false;   // a generated column: not given values
};

// Every declared type the column kinds name, sized, spaced and in other
// letter cases, with column constraints, and types the kinds do not know.
const TypeChoice kAnyType[] = {
    {""},
    {"INTEGER"},
    {"INT"},
    {"int"},
    {"SMALLINT"},
    {"TINYINT"},
    {"SHORT"},
    {"INT2"},
    {"BYTE"},
    {"WORD"},
    {"UNSIGNED TINYINT"},
    {"unsigned   smallint"},
    {"LONG"},
    {"INT4"},
    {"MEDIUMINT"},
    {"UNSIGNED INT"},
    {"BIGINT"},
    {"INT8"},
    {"UNSIGNED BIG INT"},
    {"COUNTER"},
    {"AUTOINCREMENT"},
    {"AUTONUMBER"},
    {"AUTOINC"},
    {"INTEGER PRIMARY KEY"},
    {"INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"REAL"},
    {"FLOAT"},
    {"DOUBLE"},
    {"DOUBLE PRECISION"},
    {"SINGLE"},
    {"DECIMAL(10,2)"},
    {"NUMERIC"},
    {"CURRENCY"},
    {"MONEY"},
    {"BOOLEAN"},
    {"BOOL"},
    {"BIT"},
    {"YESNO"},
    {"DATE"},
    {"TIME"},
    {"DATETIME"},
    {"TIMESTAMP"},
    {"VARCHAR(50)"},
    {"varchar (50)"},
    {"NVARCHAR(255)"},
    {"CHAR(1)"},
    {"CHARACTER(10)"},
    {"NCHAR(5)"},
    {"NATIONAL CHARACTER(10)"},
    {"NATIONAL CHAR(3)"},
    {"CHARACTER VARYING(30)"},
    {"VARYING CHARACTER(30)"},
    {"NATIVE CHARACTER(70)"},
    {"NATIONAL VARCHAR(9)"},
    {"NATIONAL CHARACTER VARYING(12)"},
    {"VARCHAR2(20)"},
    {"NVARCHAR2(20)"},
    {"VARCHAR"},
    {"VARCHAR(-1)"},
    {"TEXT"},
    {"TEXT(100)"},
    {"NTEXT"},
    {"NTEXT(4)"},
    {"LONGTEXT"},
    {"MEMO"},
    {"NOTE"},
    {"CLOB"},
    {"MEDIUMTEXT"},
    {"LONGCHAR"},
    {"BLOB"},
    {"LONGBLOB"},
    {"LONGBINARY"},
    {"OLEOBJECT"},
    {"IMAGE"},
    {"MEDIUMBLOB"},
    {"BINARY(16)"},
    {"VARBINARY(100)"},
    {"GUID"},
    {"UNIQUEIDENTIFIER"},
    {"TEXT COLLATE NOCASE"},
    {"VARCHAR(50) DEFAULT 'yok'"},
    {"LONGTEXT NOT NULL"},
    {"VARCHAR(50) UNIQUE"},
    {"TEXT PRIMARY KEY"},
    // Unknown to the kinds: SQLite's affinity rules decide.
    {"STRING"},
    {"JSON"},
    {"NUMBER"},
    {"ÇİZGİ"},
    {"VAR CHAR"},
    {"BLOBISH"},
    {"FLOATING POINT"},
    {"xml"},
    {"BINARY VARYING(8)"},
    {"SERIAL"},
    {"TINYTEXT"},
    {"CHARBLOB"},
    {"POINTINT"},
    {"DOUB"},
    {"TEXT GENERATED ALWAYS AS ('sabit')", true},
    {"INTEGER AS (7) STORED", true},
    {"BLOB AS (x'00ff')", true},
};

// Types that fit a field of each kind, the way content files declare them.
const TypeChoice* fittingType(FieldKind kind, uint8_t pick)
{
    static const TypeChoice integer[] = {{"INTEGER"}, {"SMALLINT"}, {"INT"}, {"BYTE"}, {"COUNTER"}, {"INTEGER PRIMARY KEY AUTOINCREMENT"}};
    static const TypeChoice wide[] = {{"VARCHAR(50)"}, {"NVARCHAR(100)"}, {"CHAR(10)"}, {"TEXT(50)"}, {"VARCHAR"}};
    static const TypeChoice memo[] = {{"LONGTEXT"}, {"TEXT"}, {"MEMO"}, {"CLOB"}, {"LONGBLOB"}};
    static const TypeChoice blob[] = {{"LONGBLOB"}, {"BLOB"}, {"OLEOBJECT"}, {"LONGTEXT"}, {"IMAGE"}};
    switch (kind) {
    case FieldKind::Integer: return &integer[pick % std::size(integer)];
    case FieldKind::WideString: return &wide[pick % std::size(wide)];
    case FieldKind::Memo: return &memo[pick % std::size(memo)];
    case FieldKind::Blob: return &blob[pick % std::size(blob)];
    }
    return &kAnyType[0];
}

const char* const kExtraNames[] = {"ID", "YIL", "NOTLAR", "rowid", "ROWID", "oid", "_rowid_", "RESIM",
                                   "iki kelime", "ÇİZGİ", "\"tırnak\"", "ADI", "ACIKLAMA2", "", "K"};

// Names of text values that sort and search by Turkish rules.
const char* const kWords[] = {"Çaldıran", "Ankara", "Mohaç", "İstanbul", "ırmak", "Iğdır", "şehir",
                              "Ümmü", "Kanunî", "", " ", "I", "i", "ı", "İ", "a%_b", "x\xF0\x9F\x93\x9C"};

QByteArray quoted(const QByteArray& name)
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// A name in another letter case: as it is, lower, capitalised, or lower by
// Turkish rules (I -> ı), which makes it another name.
QByteArray inCase(const QByteArray& name, int how)
{
    switch (how & 3) {
    case 1: return name.toLower();
    case 2: return name.left(1) + name.mid(1).toLower();
    case 3: {
        QString s = QString::fromUtf8(name);
        s.replace(u'I', u'ı');
        return s.toLower().toUtf8();
    }
    }
    return name;
}

struct Column {
    QByteArray name;
    const TypeChoice* type;
};

QByteArray filled(qsizetype size, const QByteArray& pattern)
{
    QByteArray v(size, Qt::Uninitialized);
    const QByteArray p = pattern.isEmpty() ? QByteArray("a") : pattern;
    for (qsizetype i = 0; i < size;) {
        const qsizetype n = std::min(p.size(), size - i);
        std::memcpy(v.data() + i, p.constData(), size_t(n));
        i += n;
    }
    return v;
}

// The size of a text or byte value: mostly small, else up to 64 KiB, at or
// around one of kSpecialSizes, whole KiB below one, or anywhere up to the
// limit; never more than is left.
qsizetype valueSize(Input& in, int sizeClass, qsizetype& left)
{
    qsizetype size = 0;
    if (sizeClass < 24) {
        size = in.byte();
    } else if (sizeClass < 27) {
        size = qsizetype(in.number(2));
    } else if (sizeClass < 30) {
        size = kSpecialSizes[in.byte() & 3] + int8_t(in.byte());
    } else if (sizeClass == 30) {   // values just under a block
        size = kSpecialSizes[in.byte() & 3];
        size -= qsizetype(in.byte() % 64) * KiB;
    } else {
        size = qsizetype(in.number(3) % uint64_t(kMaxValueBytes));
    }
    size = std::clamp<qsizetype>(size, 0, left);
    left -= size;
    return size;
}

// Binds one value of any storage class, chosen by the input. Text and bytes
// are kept in `held` until the row is stored.
void bindValue(sqlite3_stmt* stmt, int index, Input& in, qsizetype& left, std::vector<QByteArray>& held)
{
    const uint8_t c = in.byte();
    switch (c % 8) {
    case 0:
        sqlite3_bind_null(stmt, index);
        break;
    case 1: {
        static const int64_t special[] = {0, -1, INT64_MIN, INT64_MAX};
        const uint8_t how = in.byte();
        int64_t v;
        if (how % 4 == 0)
            v = int8_t(in.byte());
        else if (how % 4 == 1)
            v = special[(how >> 2) & 3];
        else
            v = int64_t(in.number(how % 4 == 2 ? 4 : 8));
        sqlite3_bind_int64(stmt, index, v);
        break;
    }
    case 2: {
        const uint64_t bits = in.number(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        sqlite3_bind_double(stmt, index, v);
        break;
    }
    case 3: {
        const char* word = kWords[in.byte() % std::size(kWords)];
        const qsizetype size = std::min(qsizetype(std::strlen(word)), left);
        left -= size;
        sqlite3_bind_text64(stmt, index, word, sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    default: {   // text (possibly not UTF-8) or bytes, of a size class
        const qsizetype size = valueSize(in, c >> 3, left);
        const QByteArray& v = held.emplace_back(filled(size, in.take(in.byte() % 16 + 1)));
        if (c % 8 < 6)
            sqlite3_bind_text64(stmt, index, v.constData(), sqlite3_uint64(v.size()), SQLITE_STATIC, SQLITE_UTF8);
        else
            sqlite3_bind_blob64(stmt, index, v.constData(), sqlite3_uint64(v.size()), SQLITE_STATIC);
        break;
    }
    }
}

void exec(sqlite3* db, const QByteArray& sql) { sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr); }

// Builds the file the input describes. What SQLite refuses (a table with two
// primary keys, a row against a constraint) is left out of the file.
//
// Layout: one byte of file options (text encoding, WAL, page size, auto
// vacuum, write protection, indexes), then per content table one byte (exists,
// name case, form: table, WITHOUT ROWID table or view), per bound column two
// bytes (present, name case; declared type), one byte of extra columns (count,
// then name, type and place each), one byte of row count, one of copies of
// each row; then the rows, each value a byte (storage class in the low three
// bits, size class above them) and what that class reads.
bool buildFile(const QString& path, const TDataModule2& layout, Input& in)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const uint8_t options = in.byte();
    static const char* const encodings[] = {"UTF-8", "UTF-16le", "UTF-16be", "UTF-8"};
    static const int pageSizes[] = {4096, 512, 1024, 65536};
    exec(db, QByteArray("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA encoding='") + encodings[options & 3] + "'; PRAGMA page_size=" + QByteArray::number(pageSizes[(options >> 3) & 3]) + "; PRAGMA auto_vacuum=" + ((options & 0x20) ? "FULL" : "NONE") + "; BEGIN");

    qsizetype left = kMaxValueBytes;
    for (const Cursor* cursor : layout.cursors()) {
        const uint8_t t = in.byte();
        if ((t & 7) == 0)
            continue;
        const QByteArray name = inCase(cursor->tableName().toUtf8(), t >> 3);
        const int form = (t >> 5) & 3;   // 1: WITHOUT ROWID, 2: a view of a table, else a table
        std::vector<Column> columns;
        for (const auto& field : cursor->fields()) {
            const uint8_t c = in.byte();
            const uint8_t typePick = in.byte();
            if ((c & 7) == 0)
                continue;
            columns.push_back({inCase(field->fieldName().toUtf8(), c >> 3),
                               typePick < 0x80 ? fittingType(field->kind(), typePick)
                                               : &kAnyType[typePick % std::size(kAnyType)]});
        }
        const uint8_t extras = in.byte();
        for (int i = 0; i < (extras & 3); ++i) {
            const uint8_t n = in.byte();
            const Column extra{inCase(kExtraNames[n % std::size(kExtraNames)], n >> 4),
                               &kAnyType[in.byte() % std::size(kAnyType)]};
            columns.insert(columns.begin() + qsizetype(in.byte() % (columns.size() + 1)), extra);
        }
        static const TypeChoice key{"INTEGER PRIMARY KEY"};
        if (form == 1)
            columns.insert(columns.begin(), Column{"K", &key});

        const QByteArray table = form == 2 ? name + "_VERI" : name;
        QByteArray create = "CREATE TABLE " + quoted(table) + " (";
        for (size_t i = 0; i < columns.size(); ++i)
            create += (i ? ", " : "") + quoted(columns[i].name) + ' ' + columns[i].type->sql;
        create += form == 1 ? ") WITHOUT ROWID" : ")";
        exec(db, create);
        if (form == 2)
            exec(db, "CREATE VIEW " + quoted(name) + " AS SELECT * FROM " + quoted(table));
        // An index on the start of a column: with whole large values as keys,
        // SQLite took tens of seconds to build one file.
        if ((options & 0x80) && !columns.empty())
            exec(db, "CREATE INDEX " + quoted(table + "_I") + " ON " + quoted(table) + " (substr(" + quoted(columns.back().name) + ", 1, 32))");

        // Rows: given values for the columns that take them.
        std::vector<size_t> given;
        QByteArray names, marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].type->generated)
                continue;
            names += (given.empty() ? "" : ", ") + quoted(columns[i].name);
            marks += given.empty() ? "?" : ", ?";
            given.push_back(i);
        }
        const int rows = in.byte();
        // Each row given is stored this many times over, so that a short
        // input can make a table of many large values.
        const uint8_t repeat = in.byte();
        const int copies = repeat < 0xC0 ? 1 : 2 + (repeat & 0x3F);
        if (given.empty())
            continue;
        sqlite3_stmt* stmt = nullptr;
        const QByteArray insert = "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")";
        if (sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            continue;
        }
        std::vector<QByteArray> held;
        int nextKey = 0;   // of a table without rowid
        for (int r = 0; r < rows && !in.empty(); ++r) {
            const qsizetype leftBefore = left;
            for (size_t i = 0; i < given.size(); ++i)
                if (form != 1 || given[i] != 0)
                    bindValue(stmt, int(i) + 1, in, left, held);
            const qsizetype rowBytes = leftBefore - left;
            for (int k = 0; k < copies && (k == 0 || rowBytes <= left); ++k) {
                if (k > 0)
                    left -= rowBytes;
                if (form == 1)
                    sqlite3_bind_int64(stmt, 1, nextKey++);
                sqlite3_step(stmt);
                sqlite3_reset(stmt);
            }
            held.clear();
        }
        sqlite3_finalize(stmt);
    }
    exec(db, "COMMIT");
    if (options & 4)
        exec(db, "PRAGMA journal_mode=WAL");
    sqlite3_close(db);
    if (options & 0x40)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// ---- Reading -------------------------------------------------------------

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read the file back", path);
    return f.readAll();
}

// The length of text's first n UTF-16 units, moved back so as not to split a
// surrogate pair.
qsizetype wholeCharacters(const QString& text, qsizetype n)
{
    n = std::min(n, text.size());
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return n;
}

// Reads every value of an open cursor in all the ways the controls do, then
// locates rows by their name and number.
void readCursor(Cursor& cursor, Input& probe)
{
    // As lists show them...
    const int count = cursor.recordCount();
    const int fields = int(cursor.fields().size());
    for (int row = 0; row < count; ++row)
        for (int f = 0; f < fields; ++f)
            (void)cursor.valueAt(row, f).toString();
    // ...and as the controls of the current row do.
    cursor.first();
    int seen = 0;
    while (!cursor.eof()) {
        for (const auto& field : cursor.fields()) {
            (void)field->asString();
            (void)field->asBytes();
        }
        cursor.next();
        if (++seen > count)
            fail("more rows than recordCount", cursor.name());
    }
    if (seen != count)
        fail("fewer rows than recordCount", cursor.name());
    if (count == 0)
        return;

    const int row = probe.byte() % count;
    for (const auto& field : cursor.fields()) {
        const QVariant v = cursor.valueAt(row, field->index());
        if (!v.isValid())
            continue;
        if (field->kind() == FieldKind::Integer) {
            if (!cursor.locate(field->fieldName(), v) || cursor.fieldValue(field->index()) != v)
                fail("locate by number did not find", cursor.name() + u' ' + v.toString());
        } else if (field->kind() == FieldKind::WideString) {
            const QString text = v.toString();
            if (!cursor.locate(field->fieldName(), text) || cursor.fieldValue(field->index()).toString() != text)
                fail("locate did not find", cursor.name() + u' ' + text.left(40));
            const QString start = text.left(wholeCharacters(text, probe.byte() % (text.size() + 1)));
            if (!cursor.locatePrefix(field->fieldName(), start))
                fail("locatePrefix did not find", cursor.name() + u' ' + start.left(40));
            // Anything else is searched without harm.
            cursor.locatePrefix(field->fieldName(), QString::fromUtf8(probe.take(probe.byte() % 8)));
        }
    }
    cursor.moveBy(int(int8_t(probe.byte())));
    cursor.setRecNo(probe.byte());
}

QString dataPath;
QStringList errors;
bool verbose = false;   // KESTUVA_FUZZ_VERBOSE set: tell what each input opened

void cleanUp()
{
    QFile::setPermissions(dataPath, QFile::ReadOwner | QFile::WriteOwner);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(dataPath + QLatin1String(suffix));
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    dataPath = dir.filePath(QStringLiteral("kestuva.dat"));
    setErrorHandler([](const Error& e) { errors.append(e.message()); });
    verbose = qEnvironmentVariableIsSet("KESTUVA_FUZZ_VERBOSE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cleanUp();
    Input in(data, size);
    if (size > 0 && data[0] == kBuiltMarker) {
        in.byte();
        const TDataModule2 layout(dataPath);
        if (!buildFile(dataPath, layout, in))
            return 0;
    } else {
        QFile f(dataPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fail("cannot write the file");
    }
    const QByteArray before = fileBytes(dataPath);

    errors.clear();
    {
        TDataModule2 dm(dataPath);
        dm.build();
        for (const QString& m : std::as_const(errors)) {
            if (m.isEmpty())
                fail("an error without a message");
            if (verbose)
                std::fprintf(stderr, "error: %s\n", qPrintable(m.left(200)));
        }
        // What is left of the input after the file's description picks rows and texts to look for.
        for (Cursor* c : dm.cursors()) {
            if (!c->active()) {
                if (errors.isEmpty())
                    fail("a cursor did not open and nothing was reported", c->name());
                try {
                    c->next();
                    fail("a move on a closed cursor went through", c->name());
                } catch (const Error&) {
                }
                continue;
            }
            if (verbose) {
                qsizetype bytes = 0;
                for (int row = 0; row < c->recordCount(); ++row)
                    for (const auto& f : c->fields())
                        bytes += c->valueAt(row, f->index()).toByteArray().size();
                std::fprintf(stderr, "%s: %d rows, %lld bytes\n", qPrintable(c->name()), c->recordCount(),
                             qlonglong(bytes));
            }
            readCursor(*c, in);
        }
    }
    if (fileBytes(dataPath) != before)
        fail("the file changed");
    cleanUp();
    return 0;
}
