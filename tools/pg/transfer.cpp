// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer.h"

#include "pgconnection.h"
#include "sqlitedb.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

using Kind = ColumnKind;

// Byte by byte; the cast to unsigned char keeps bytes above 0x7F valid arguments to tolower and
// toupper.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// No escaping: a quote inside s stays as it is.
std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// ---------------------------------------------------------------- the file

// What the content file declares for a column, as the program would read it.
enum class Declared { Integer,
                      AutoInc,
                      Text,
                      Blob,
                      Other };

// Example: "varchar (80)" becomes "VARCHAR (80)", is cut at '(' to "VARCHAR ", loses the trailing
// space, and contains CHAR, so it is Text. An INTEGER column counts as AutoInc only when the
// caller says it is the AUTOINCREMENT key. A column with no declared type is Blob, like SQLite's
// own affinity for it, and types such as REAL or NUMERIC are Other.
Declared declaredKind(const std::string& type, bool autoIncrementKey)
{
    std::string base = upper(type);
    if (auto paren = base.find('('); paren != std::string::npos)
        base.erase(paren);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base == "COUNTER" || base == "AUTOINCREMENT" || base == "AUTONUMBER" || base == "AUTOINC"
        || (autoIncrementKey && base == "INTEGER"))
        return Declared::AutoInc;
    for (const char* blob : {"BLOB", "LONGBLOB", "MEDIUMBLOB", "LONGBINARY", "OLEOBJECT", "IMAGE"})
        if (base == blob)
            return Declared::Blob;
    if (base.find("INT") != std::string::npos)
        return Declared::Integer;
    if (base.find("CHAR") != std::string::npos || base.find("CLOB") != std::string::npos
        || base.find("TEXT") != std::string::npos || base == "MEMO" || base == "NOTE")
        return Declared::Text;
    if (base.empty() || base.find("BLOB") != std::string::npos)
        return Declared::Blob;
    return Declared::Other;
}

// The size in a declared type ("VARCHAR(80)" gives 80), or 0.
int declaredSize(const std::string& type)
{
    // stoi skips leading blanks and stops at ',' or ')': "DECIMAL(28,10)" gives 28. "VARCHAR()" or
    // an out-of-range number throws and gives 0, and a negative size is raised to 0.
    const auto open = type.find('(');
    if (open == std::string::npos)
        return 0;
    try {
        return std::max(0, std::stoi(type.substr(open + 1)));
    } catch (const std::exception&) {
        return 0;
    }
}

// Valid UTF-8 as PostgreSQL takes it: no NUL, no surrogates, nothing above
// U+10FFFF, no overlong forms.
bool validText(std::string_view s)
{
    // Each lead byte sets the count n of continuation bytes. 0xC0, 0xC1 and 0xF5 and above are
    // refused outright. The second byte's range lo..hi shuts out overlong forms (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4). Example: "é" is C3 A9: n is 1,
    // A9 lies in 80..BF, and p moves on by 2.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        // Fewer than n + 1 bytes left: the sequence is cut off at the end.
        if (end - p <= n)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= n; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += n + 1;
    }
    return true;
}

// A column of the file as it is loaded.
struct SourceColumn {
    // The program's name, kind and minimum size for the column.
    ContentColumn column;
    std::string fileName;   // as the file spells it
    Declared declared = Declared::Other;
    // The larger of the program's size and the declared one; loadTable raises it further to the
    // longest value.
    int size = 0;             // names: the server's varchar(size)
    // Left empty for names until loadTable has measured the longest value.
    std::string serverType;   // the server's type
};

struct SourceTable {
    std::string fileName;
    std::vector<SourceColumn> columns;
};

// Table and column names are matched without regard to letter case, and the file's own spelling is
// kept for the SELECT that reads the rows.
SourceTable findInFile(const sqlite::Connection& db, const ContentTable& table)
{
    SourceTable source;
    std::string sql;
    {
        sqlite::Statement find(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND lower(name) = lower(?)");
        find.bind(1, table.name);
        if (!find.step())
            throw TransferError("The content file has no table " + inQuotes(table.name));
        source.fileName = find.text(0);
        sql = upper(find.text(1));
    }
    // SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY, so together with pk == 1 it
    // marks that one column.
    const bool autoIncrement = sql.find("AUTOINCREMENT") != std::string::npos;
    for (const ContentColumn& column : table.columns) {
        sqlite::Statement info(db, "SELECT name, type, pk FROM pragma_table_info(?) WHERE lower(name) = lower(?)");
        info.bind(1, source.fileName).bind(2, column.name);
        if (!info.step())
            throw TransferError("The table " + inQuotes(table.name) + " of the content file has no column "
                                + inQuotes(column.name));
        SourceColumn c;
        c.column = column;
        c.fileName = info.text(0);
        const std::string type = info.text(1);
        c.declared = declaredKind(type, autoIncrement && info.integer(2) == 1);
        c.size = std::max(column.size, declaredSize(type));
        // The file's declaration decides the server type: an AutoInc key becomes an identity BY
        // DEFAULT, so the loaded numbers are kept and new rows get numbers too; a Memo goes to
        // bytea only when the file declares it as bytes, and a Blob goes to text only when the
        // file declares it as text.
        switch (column.kind) {
        case Kind::Integer:
            c.serverType = c.declared == Declared::AutoInc ? "integer GENERATED BY DEFAULT AS IDENTITY" : "integer";
            break;
        case Kind::Name: break;   // once the longest value is known
        case Kind::Memo: c.serverType = c.declared == Declared::Blob ? "bytea" : "text"; break;
        case Kind::Blob: c.serverType = c.declared == Declared::Text ? "text" : "bytea"; break;
        }
        source.columns.push_back(std::move(c));
    }
    return source;
}

// ---------------------------------------------------------- binary COPY

void put16(std::string& out, std::int16_t v)
{
    // Big-endian, as binary COPY requires: -1 gives FF FF.
    const auto u = std::uint16_t(v);
    out += char(u >> 8);
    out += char(u & 0xFF);
}

void put32(std::string& out, std::int32_t v)
{
    const auto u = std::uint32_t(v);
    out += char(u >> 24);
    out += char((u >> 16) & 0xFF);
    out += char((u >> 8) & 0xFF);
    out += char(u & 0xFF);
}

// Reads four big-endian bytes; the unsigned casts keep bytes above 0x7F from being sign-extended.
std::uint32_t get32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

constexpr char kCopySignature[] = "PGCOPY\n\377\r\n";   // and a NUL: 11 bytes
// The signature, a 32-bit flags field and a 32-bit length of the header extension.
constexpr std::size_t kCopyHeader = 11 + 4 + 4;

// Flags 0 and no header extension.
std::string copyHeader()
{
    std::string h(kCopySignature, 11);
    put32(h, 0);
    put32(h, 0);
    return h;
}

// Rows are counted from 1, in the order the file gives them.
std::string where(const ContentTable& table, const SourceColumn& column, long long row)
{
    return "Row " + std::to_string(row) + " of table " + inQuotes(table.name) + ", column "
        + inQuotes(column.column.name);
}

// Runs inside the transaction that loadContent began, after any old table of that name has been
// dropped. It returns the rows sent, and adds to `converted` each value whose storage in the file
// differs from its column's type on the server.
long long loadTable(const sqlite::Connection& db, PgConnection& pg, const ContentTable& table,
                    SourceTable& source, long long& converted)
{
    // The longest name decides the size of its column on the server.
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < source.columns.size(); ++i)
        select += (i ? ", " : "") + quoteIdentifier(source.columns[i].fileName);
    select += " FROM " + quoteIdentifier(source.fileName);
    std::string create = "CREATE TABLE " + lower(table.name) + " (";
    std::string copy = "COPY " + lower(table.name) + " (";
    for (std::size_t i = 0; i < source.columns.size(); ++i) {
        SourceColumn& c = source.columns[i];
        if (c.column.kind == Kind::Name) {
            // CAST AS TEXT measures numbers and bytes by the length of their text form.
            sqlite::Statement longest(db, "SELECT max(length(CAST(" + quoteIdentifier(c.fileName) + " AS TEXT))) FROM " + quoteIdentifier(source.fileName));
            longest.step();
            // Never below the program's size: ADI with 50 and a longest value of 63 gives
            // varchar(63).
            c.size = std::max<std::int64_t>(c.size, longest.integer(0));
            c.serverType = "varchar(" + std::to_string(c.size) + ")";
        }
        create += (i ? ", " : "") + lower(c.column.name) + " " + c.serverType;
        copy += (i ? ", " : "") + lower(c.column.name);
    }
    // The rows' order: numbered as they come from the file, a new row after
    // the last. An update leaves the number as it was, wherever the server
    // then keeps the row.
    create += std::string(", ") + kOrderColumn + " bigint GENERATED ALWAYS AS IDENTITY";
    pg.exec(create + ")");
    // FREEZE: the table is new in this transaction, so its rows are written
    // as frozen, and the first readers need not write them again.
    pg.copyInBegin(copy + ") FROM STDIN (FORMAT binary, FREEZE)");

    // The header and the rows collect here and go to the server whenever at least 1 MiB has
    // gathered.
    std::string out = copyHeader();
    sqlite::Statement rows(db, select);
    long long count = 0;
    while (rows.step()) {
        ++count;
        // Each row begins with its count of fields.
        put16(out, std::int16_t(source.columns.size()));
        for (std::size_t i = 0; i < source.columns.size(); ++i) {
            const SourceColumn& c = source.columns[i];
            const int col = int(i);
            const int type = rows.type(col);
            // A NULL is sent as the length -1 with no bytes after it.
            if (type == SQLITE_NULL) {
                put32(out, -1);
                continue;
            }
            if (c.column.kind == Kind::Integer) {
                const std::int64_t v = rows.integer(col);
                // Only a SQLite integer within the 32-bit range is taken: the text "12" or the
                // real 3.0 is refused. It goes as a 4-byte length followed by int4 in binary form.
                if (type != SQLITE_INTEGER || v < std::numeric_limits<std::int32_t>::min()
                    || v > std::numeric_limits<std::int32_t>::max())
                    throw TransferError(where(table, c, count) + ": \"" + rows.text(col)
                                        + "\" is not a 32-bit integer");
                put32(out, 4);
                put32(out, std::int32_t(v));
                continue;
            }
            // Names, Memo text and Blobs kept as text all need valid UTF-8; only bytea takes any
            // bytes.
            const bool toText = c.serverType != "bytea";
            std::string_view bytes;
            if (type == SQLITE_BLOB) {
                bytes = rows.blobView(col);
                // Bytes that go into a text column count as converted.
                converted += toText;
            } else {
                bytes = rows.textView(col);
                // A number read as its text form, or text that goes into bytea, counts as
                // converted: a Memo cell held as the integer 5 is sent as "5" and counts once.
                converted += type != SQLITE_TEXT || !toText;
            }
            if (toText && !validText(bytes))
                throw TransferError(where(table, c, count)
                                    + ": the text holds a NUL character or is not valid UTF-8, "
                                      "which PostgreSQL does not keep");
            put32(out, std::int32_t(bytes.size()));
            out.append(bytes);
        }
        // Sending in pieces keeps at most about 1 MiB and one row in memory.
        if (out.size() >= (1 << 20)) {
            pg.copyInPut(out);
            out.clear();
        }
    }
    // A field count of -1 ends the data.
    put16(out, -1);
    pg.copyInPut(out);
    const long long taken = pg.copyInEnd();
    // The server's count is compared with the rows read, so a dropped row cannot go unnoticed.
    if (taken != count)
        throw TransferError("The server took " + std::to_string(taken) + " rows of table " + inQuotes(table.name)
                            + " instead of " + std::to_string(count));
    // Its key made once the rows are in (one sort, not an index kept up row by row).
    pg.exec("ALTER TABLE " + lower(table.name) + " ADD PRIMARY KEY (" + kOrderColumn + ")");
    // With is_called false the next value is max + 1: a largest key of 42 gives 43 next, and an
    // empty table gives 1.
    for (const SourceColumn& c : source.columns)
        if (c.column.kind == Kind::Integer && c.declared == Declared::AutoInc)
            pg.exec("SELECT setval(pg_get_serial_sequence('" + lower(table.name) + "', '"
                    + lower(c.column.name) + "'), coalesce(max(" + lower(c.column.name) + "), 0) + 1, false) FROM "
                    + lower(table.name));
    return count;
}

// ------------------------------------------------------- the new file

// The file being written, under a temporary name beside its target; removed
// on failure, and by a signal that ends the program.
char gTempPath[4096];
// Read by the signal handler, which needs a lock-free flag and a fixed buffer rather than a
// std::string.
std::atomic<bool> gTempActive{false};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// unlink and raise may be called in a handler; with the default action back, the re-raised signal
// ends the process as the signal usually would.
extern "C" void removeTempAndDie(int sig)
{
    if (gTempActive.load())
        unlink(gTempPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Holds the ending signals back for its lifetime, so that the temporary file
// and the handler's record of it are created, installed and removed together:
// a signal in between would otherwise leave the file behind.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kEndingSignals)
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

class NewFile {
public:
    // The temporary file is made in the target's folder, so that install() only renames or links
    // within one file system. The existence check here comes early; link() in install() is the
    // final one.
    NewFile(const std::string& target, bool force) : target_(target), force_(force)
    {
        namespace fs = std::filesystem;
        const fs::path t(target);
        std::error_code ec;
        if (fs::is_directory(t, ec))
            throw TransferError(inQuotes(target) + " is a folder");
        if (!force && fs::exists(t, ec))
            throw TransferError(inQuotes(target) + " already exists (--force replaces it)");
        const fs::path folder = t.has_parent_path() ? t.parent_path() : fs::path(".");
        temp_ = (folder / ("." + t.filename().string() + ".XXXXXX")).string();
        // Checked before the copy into gTempPath, so that the name and its NUL always fit.
        if (temp_.size() >= sizeof gTempPath)
            throw TransferError("The path " + inQuotes(target) + " is too long");
        std::vector<char> name(temp_.begin(), temp_.end());
        name.push_back('\0');
        // Held from mkstemp until the handler knows the name, so that a signal in between cannot
        // leave the file behind.
        const SignalsHeld held;
        const int fd = mkstemp(name.data());
        if (fd < 0)
            throw TransferError("Cannot write in " + inQuotes(folder.string()) + ": " + std::strerror(errno));
        temp_ = name.data();
        std::memcpy(gTempPath, temp_.c_str(), temp_.size() + 1);
        gTempActive = true;
        for (int sig : kEndingSignals) {
            struct sigaction action {};
            action.sa_handler = removeTempAndDie;
            sigemptyset(&action.sa_mask);
            sigaction(sig, &action, nullptr);
        }
        // The mode a new file gets under the umask, not mkstemp's 0600.
        const mode_t mask = umask(0);
        umask(mask);
        // mkstemp made the file with mode 0600; umask is set and put back only to read it.
        fchmod(fd, 0666 & ~mask);
        close(fd);
    }
    ~NewFile()
    {
        const SignalsHeld held;
        // exchange unlinks only while the file is still the handler's record, so after install()
        // the finished file is left alone.
        if (gTempActive.exchange(false))
            unlink(temp_.c_str());
    }
    const std::string& tempPath() const { return temp_; }

    // The data is flushed before the file gets its name. With force, rename replaces the target in
    // one step; without it, link fails if the target appeared meanwhile, and the temporary name is
    // then removed. Either way the handler forgets the file afterwards.
    void install()
    {
        const int fd = open(temp_.c_str(), O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) {
            if (fd >= 0)
                close(fd);
            throw TransferError("Cannot write " + inQuotes(temp_) + ": " + std::strerror(errno));
        }
        close(fd);
        const SignalsHeld held;
        if (force_) {
            if (rename(temp_.c_str(), target_.c_str()) != 0)
                throw TransferError("Cannot replace " + inQuotes(target_) + ": " + std::strerror(errno));
        } else {
            // link() refuses a target that appeared meanwhile.
            if (link(temp_.c_str(), target_.c_str()) != 0)
                throw TransferError("Cannot create " + inQuotes(target_) + ": " + std::strerror(errno));
            unlink(temp_.c_str());
        }
        gTempActive = false;
    }

private:
    std::string target_;
    std::string temp_;
    bool force_;
};

// A column of the server's table as it is dumped.
struct ServerColumn {
    ContentColumn column;
    // A cast chosen so that the binary COPY sends int8 for every integer and text for every text
    // type.
    std::string select;     // the expression read
    std::string declared;   // the new file's declared type
    // Set for integer columns, which CopyReader decodes from eight bytes.
    bool integer = false;
    // Set for bytea columns, which CopyReader binds as a blob instead of text.
    bool bytes = false;
};

// Copies the value; PQgetvalue gives "" for a NULL.
std::string text(const PgResult& r, int row, int col) { return PQgetvalue(r.get(), row, col); }

// The table's columns as dumped; `from` is the table as SQL names it, `order`
// its primary key ("" without one: the order the table keeps its rows in).
std::vector<ServerColumn> serverColumns(PgConnection& pg, const ContentTable& table, std::string& from,
                                        std::string& order)
{
    // Only the current schema is searched, without regard to letter case; the kinds taken are
    // ordinary, partitioned and foreign tables, views and materialized views. quote_ident gives a
    // qualified name that can be pasted into SQL.
    const char* name = table.name;
    PgResult found = pg.exec(
        "SELECT c.oid::text, quote_ident(current_schema()) || '.' || quote_ident(c.relname) FROM pg_class c "
        "WHERE c.relnamespace = current_schema()::regnamespace AND lower(c.relname) = lower($1) "
        "AND c.relkind IN ('r', 'p', 'v', 'm', 'f')",
        {name});
    if (PQntuples(found.get()) == 0)
        throw TransferError("The database has no table " + inQuotes(table.name));
    // For example, both "padisah" and "PADISAH" exist.
    if (PQntuples(found.get()) > 1)
        throw TransferError("The database has more than one table named " + inQuotes(table.name)
                            + " in other letter cases");
    const std::string oid = text(found, 0, 0);
    from = text(found, 0, 1);
    // The key's columns are joined in key order; without a primary key string_agg gives NULL and
    // order stays "".
    PgResult key = pg.exec("SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY k.n) FROM pg_index i "
                           "CROSS JOIN unnest(i.indkey::int2[]) WITH ORDINALITY k(attnum, n) "
                           "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                           "WHERE i.indrelid = $1::oid AND i.indisprimary",
                           {oid.c_str()});
    order = PQgetisnull(key.get(), 0, 0) ? "" : text(key, 0, 0);

    std::vector<ServerColumn> columns;
    for (const ContentColumn& column : table.columns) {
        // The last column is true for an identity column or for one whose default calls nextval,
        // which is a serial.
        PgResult a = pg.exec(
            "SELECT quote_ident(a.attname), t.typname, a.atttypmod, "
            "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
            "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped AND lower(a.attname) = lower($2)",
            {oid.c_str(), column.name});
        if (PQntuples(a.get()) != 1)
            throw TransferError("The table " + inQuotes(table.name) + " of the database has "
                                + (PQntuples(a.get()) ? "more than one column" : "no column") + " named "
                                + inQuotes(column.name));
        const std::string ident = text(a, 0, 0);
        const std::string type = text(a, 0, 1);
        // atttypmod is -1 for types without a length.
        const int typmod = std::stoi(text(a, 0, 2));
        const bool serial = text(a, 0, 3) == "t";
        const bool isInteger = type == "int2" || type == "int4" || type == "int8";
        const bool isText = type == "varchar" || type == "bpchar" || type == "text";
        const bool isBytes = type == "bytea";
        ServerColumn c{column, "", "", false, false};
        auto refuse = [&] {
            throw TransferError("The column " + inQuotes(column.name) + " of table " + inQuotes(table.name)
                                + " has the type " + type + ", which the program does not read there");
        };
        switch (column.kind) {
        case Kind::Integer:
            if (!isInteger)
                refuse();
            c.integer = true;
            c.select = ident + "::int8";
            // Every integer is read as int8; a serial or identity column is declared COUNTER, int2
            // is SMALLINT, and int4 and int8 are INTEGER.
            c.declared = serial ? "COUNTER" : type == "int2" ? "SMALLINT"
                                                             : "INTEGER";
            break;
        case Kind::Name: {
            if (!isText)
                refuse();
            c.select = ident + "::text";
            // varchar(n) and char(n) store n + 4: varchar(63) gives 67 and so 63. Without a
            // length, the longest value decides, and never less than the program's size.
            int size = typmod > 4 ? typmod - 4 : 0;
            if (size == 0) {
                PgResult longest = pg.exec("SELECT coalesce(max(char_length(" + ident + ")), 0) FROM " + from);
                size = std::max(column.size, std::stoi(text(longest, 0, 0)));
            }
            c.declared = "VARCHAR(" + std::to_string(size) + ")";
            break;
        }
        case Kind::Memo:
        case Kind::Blob:
            if (!isText && !isBytes)
                refuse();
            c.bytes = isBytes;
            c.select = isBytes ? ident : ident + "::text";
            // LONGBLOB and LONGTEXT load back as bytea and text, just as VARCHAR(n) and COUNTER
            // load back as varchar(n) and an identity column, so a dump loads back with the same
            // server types.
            c.declared = isBytes ? "LONGBLOB" : "LONGTEXT";
            break;
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

// Reads the rows of a binary COPY, piece by piece, into the insert statement.
class CopyReader {
public:
    // Holds references: the statement and the columns must outlive the reader.
    CopyReader(sqlite::Statement& insert, const std::vector<ServerColumn>& columns, const std::string& table)
        : insert_(insert), columns_(columns), table_(table)
    {
    }

    // Pieces may split a row anywhere. Whole rows are bound and run, and an incomplete tail stays
    // in buffer_ for the next piece.
    void take(std::string_view piece)
    {
        buffer_.append(piece);
        std::size_t at = 0;
        if (!headerSeen_) {
            if (buffer_.size() < kCopyHeader)
                return;
            if (buffer_.compare(0, 11, std::string(kCopySignature, 11)) != 0)
                bad();
            // The header extension, whose length is in bytes 15 to 18, is skipped.
            at = kCopyHeader + get32(buffer_.data() + 15);
            headerSeen_ = true;
        }
        while (!done_) {
            std::size_t p = at;
            if (buffer_.size() - p < 2)
                break;
            const auto fields = std::int16_t(std::uint16_t(std::uint8_t(buffer_[p]) << 8 | std::uint8_t(buffer_[p + 1])));
            p += 2;
            if (fields == -1) {
                done_ = true;
                at = p;
                break;
            }
            if (std::size_t(fields) != columns_.size())
                bad();
            // Cells are gathered first, so that a row whose bytes are not all here binds nothing
            // and is parsed again from its start after the next piece.
            std::vector<std::pair<std::size_t, std::int32_t>> cells;
            bool complete = true;
            for (int i = 0; i < fields; ++i) {
                if (buffer_.size() - p < 4) {
                    complete = false;
                    break;
                }
                const auto length = std::int32_t(get32(buffer_.data() + p));
                p += 4;
                // Length -1 is NULL and takes no bytes; 0 is an empty value.
                if (length > 0 && buffer_.size() - p < std::size_t(length)) {
                    complete = false;
                    break;
                }
                cells.emplace_back(p, length);
                if (length > 0)
                    p += std::size_t(length);
            }
            if (!complete)
                break;
            for (int i = 0; i < fields; ++i) {
                const auto [offset, length] = cells[std::size_t(i)];
                const ServerColumn& c = columns_[std::size_t(i)];
                const int index = i + 1;
                if (length < 0)
                    insert_.bindNull(index);
                else if (c.integer) {
                    // The select casts every integer to int8, so any other length means the data
                    // is not understood.
                    if (length != 8)
                        bad();
                    // Two big-endian halves, read back as the signed 64-bit value.
                    const std::uint64_t v = std::uint64_t(get32(buffer_.data() + offset)) << 32
                        | get32(buffer_.data() + offset + 4);
                    insert_.bind(index, std::int64_t(v));
                } else if (c.bytes)
                    insert_.bindBlob(index, buffer_.data() + offset, std::size_t(length));
                else
                    insert_.bindText(index, std::string_view(buffer_.data() + offset, std::size_t(length)));
            }
            insert_.run();
            ++rows_;
            at = p;
        }
        // at is the offset just past the last whole row or the trailer.
        buffer_.erase(0, at);
    }

    // The trailer must have come, with nothing after it.
    long long finish() const
    {
        if (!done_ || !buffer_.empty())
            bad();
        return rows_;
    }

private:
    [[noreturn]] void bad() const
    {
        throw TransferError("The server sent the rows of table " + inQuotes(table_) + " in a form not understood");
    }

    sqlite::Statement& insert_;
    const std::vector<ServerColumn>& columns_;
    std::string table_;
    std::string buffer_;
    bool headerSeen_ = false;
    bool done_ = false;
    long long rows_ = 0;
};

}

// The eight tables in the order they are loaded, dumped and reported. The number beside a Name is
// the smallest size its column gets.
const std::vector<ContentTable>& contentTables()
{
    static const std::vector<ContentTable> tables = {
        {"PADISAH",
         {{"KODU", Kind::Integer},
          {"ADI", Kind::Name, 50},
          {"BABASI", Kind::Name, 50},
          {"ANNESI", Kind::Name, 50},
          {"DOGUMU", Kind::Name, 30},
          {"OLUMU", Kind::Name, 30},
          {"SALTANATI", Kind::Name, 40},
          {"ACIKLAMA", Kind::Memo},
          {"FOTO", Kind::Blob}}},
        {"DONEM", {{"DONEM", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
        {"KRONOLOJI", {{"KRONOLOJI", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
        {"ONEMLIOLAY", {{"OLAY", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
        {"SAVASLAR", {{"SAVAS", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
        {"ANTLASMA", {{"ANLASMA", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
        {"KISILER", {{"KISI", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
        {"DEVLET", {{"DEVLET", Kind::Name, 50}, {"ACIKLAMA", Kind::Memo}}},
    };
    return tables;
}

std::vector<std::string> loadContent(const std::string& path, const std::string& conninfo,
                                     const LoadOptions& options)
{
    // An unreadable file is reported with the system's reason before anything is opened.
    if (access(path.c_str(), R_OK) != 0)
        throw TransferError("Cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char head[20] = {};
        const std::size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        // A Jet file has "Standard Jet DB" at byte 4 of its first 20 bytes.
        if (n == sizeof head && std::memcmp(head + 4, "Standard Jet DB", 15) == 0)
            throw TransferError(inQuotes(path) + " is a Jet database: convert it with kestuva-import first");
    }
    std::vector<std::string> report;
    try {
        sqlite::Connection db(path, SQLITE_OPEN_READONLY);
        // One read transaction: the file as it was when the load began.
        sqlite::Transaction snapshot(db);
        std::vector<SourceTable> sources;
        for (const ContentTable& table : contentTables())
            sources.push_back(findInFile(db, table));

        // The connection is made only once every table and column has been found in the file, so a
        // faulty file fails before the server is touched.
        PgConnection pg(conninfo);
        // Drops, creations and copies all run in this one transaction; an exception leaves it
        // uncommitted, and the server rolls it back when the connection closes.
        pg.exec("BEGIN");
        PgResult encoding = pg.exec("SHOW server_encoding");
        if (std::string(PQgetvalue(encoding.get(), 0, 0)) != "UTF8")
            throw TransferError("The " + pg.describe() + " has the encoding "
                                + PQgetvalue(encoding.get(), 0, 0)
                                + "; the content needs a database made with ENCODING 'UTF8'");
        // current_schema() is NULL when search_path names no schema that exists.
        PgResult schema = pg.exec("SELECT current_schema()");
        if (PQgetisnull(schema.get(), 0, 0))
            throw TransferError("The " + pg.describe() + " has no schema to make the tables in (search_path)");
        for (const ContentTable& table : contentTables()) {
            // With --replace, every variant of the name in another letter case is dropped too.
            PgResult existing = pg.exec("SELECT quote_ident(relname) FROM pg_class WHERE relnamespace = "
                                        "current_schema()::regnamespace AND lower(relname) = lower($1)",
                                        {table.name});
            for (int i = 0; i < PQntuples(existing.get()); ++i) {
                if (!options.replace)
                    throw TransferError("The " + pg.describe() + " already holds the table "
                                        + inQuotes(table.name) + " (--replace replaces the content)");
                pg.exec(std::string("DROP TABLE ") + PQgetvalue(existing.get(), i, 0));
            }
        }
        for (std::size_t t = 0; t < sources.size(); ++t) {
            long long converted = 0;
            const ContentTable& table = contentTables()[t];
            // sources was filled in contentTables() order, so index t pairs each table with its
            // source.
            const long long rows = loadTable(db, pg, table, sources[t], converted);
            std::string line = std::string(table.name) + ": " + std::to_string(rows) + " rows";
            if (converted)
                line += " (" + std::to_string(converted)
                    + " values held as numbers or bytes where the server keeps text, or the other way round)";
            report.push_back(line);
        }
        pg.exec("COMMIT");
        report.push_back("Loaded into the " + pg.describe());
    } catch (const sqlite::Error& e) {
        throw TransferError("Reading " + inQuotes(path) + " failed: " + e.what());
    } catch (const PgError& e) {
        throw TransferError(e.what());
    }
    return report;
}

std::vector<std::string> dumpContent(const std::string& conninfo, const std::string& path, bool force)
{
    std::vector<std::string> report;
    try {
        // Made first, so that problems with the folder or the name show before the server is
        // contacted. On an exception, pg is closed before file's destructor removes the temporary
        // file.
        NewFile file(path, force);
        PgConnection pg(conninfo);
        // One snapshot for all eight tables; rows in the order of the table's
        // primary key (the order `load` numbered them in), else in the order
        // a plain read of the table gives them, from its start.
        pg.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // Otherwise a plain scan may begin partway through a table, joining one already running.
        pg.exec("SET LOCAL synchronize_seqscans = off");
        {
            // mkstemp left the file empty, which SQLite opens as a new database.
            sqlite::Connection db(file.tempPath(), SQLITE_OPEN_READWRITE);
            // No journal and no syncing: on failure the file is thrown away, and install() flushes
            // it before it takes its name.
            db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
            for (const ContentTable& table : contentTables()) {
                std::string from, order;
                const std::vector<ServerColumn> columns = serverColumns(pg, table, from, order);
                // The SQLite names are spelled as the program spells them.
                std::string create = std::string("CREATE TABLE ") + table.name + " (";
                std::string insert = std::string("INSERT INTO ") + table.name + " VALUES (";
                std::string select = "SELECT ";
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    create += (i ? ", " : "") + std::string(columns[i].column.name) + " " + columns[i].declared;
                    insert += i ? ", ?" : "?";
                    select += (i ? ", " : "") + columns[i].select;
                }
                db.exec(create + ")");
                sqlite::Statement statement(db, insert + ")");
                CopyReader reader(statement, columns, table.name);
                // COPY of a query, so that the casts and the key's order apply.
                pg.copyOut("COPY (" + select + " FROM " + from + (order.empty() ? "" : " ORDER BY " + order)
                               + ") TO STDOUT (FORMAT binary)",
                           [&](std::string_view piece) { reader.take(piece); });
                report.push_back(std::string(table.name) + ": " + std::to_string(reader.finish()) + " rows");
            }
            // The block closes the SQLite file before it is flushed and named.
            db.exec("COMMIT");
        }
        pg.exec("COMMIT");
        file.install();
        report.push_back("Written from the " + pg.describe() + " into " + inQuotes(path));
    } catch (const sqlite::Error& e) {
        throw TransferError("Writing " + inQuotes(path) + " failed: " + e.what());
    } catch (const PgError& e) {
        throw TransferError(e.what());
    }
    return report;
}
