#include "jetsource.h"

#include "importerror.h"

// glib first: mdbtools.h includes it inside extern "C", which C++ cannot take.
#include <glib.h>
#include <mdbtools.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

namespace jet {

namespace {

constexpr int kOffsetMask = 0x1fff;
constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSinglePage = 0x40000000u;
constexpr std::uint32_t kLengthMask = 0x3fffffffu;

MdbHandle* handle(void* p) { return static_cast<MdbHandle*>(p); }

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

bool knownType(int type)
{
    switch (type) {
    case MDB_BOOL: case MDB_BYTE: case MDB_INT: case MDB_LONGINT: case MDB_MONEY:
    case MDB_FLOAT: case MDB_DOUBLE: case MDB_DATETIME: case MDB_BINARY: case MDB_TEXT:
    case MDB_OLE: case MDB_MEMO: case MDB_REPID: case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

// Text from libmdb's catalog and column names comes out as UTF-8 only when
// told so before the file is opened; MDBOPTS could make it skip memo values.
void prepareLibraryEnvironment(const std::string& jet3Charset)
{
    setenv("MDBICONV", "UTF-8", 1);
    unsetenv("MDB_ICONV");
    unsetenv("MDBOPTS");
    if (!jet3Charset.empty())
        setenv("MDB_JET3_CHARSET", jet3Charset.c_str(), 1);
}

} // namespace

Source::Source(const std::string& path) : path_(path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ImportError("The file " + inQuotes(path) + " does not exist");
        throw ImportError("The file " + inQuotes(path) + " cannot be read: " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        throw ImportError(inQuotes(path) + " is a folder, not a database file");
    if (!S_ISREG(st.st_mode))
        throw ImportError(inQuotes(path) + " is not a regular file");

    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImportError("The file " + inQuotes(path) + " cannot be read: " + std::strerror(errno));
    unsigned char head[0x80] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto headSize = static_cast<std::size_t>(in.gcount());
    in.close();

    if (headSize == 0)
        throw ImportError("The file " + inQuotes(path) + " is empty: it is not a Jet database");
    if (headSize >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0)
        throw ImportError("The file " + inQuotes(path)
                          + " is already an SQLite database: there is nothing to convert");
    const bool jetHeader = headSize >= 0x15 && head[0] == 0 && head[1] == 1 && head[2] == 0
        && head[3] == 0
        && (std::memcmp(head + 4, "Standard Jet DB", 15) == 0
            || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
    if (!jetHeader)
        throw ImportError("The file " + inQuotes(path)
                          + " is not a Microsoft Jet database (its header is not that of one)");

    version_ = head[0x14];
    if (version_ > MDB_VER_ACCDB_2019)
        throw ImportError("The file " + inQuotes(path) + " is a Jet database of an unknown version ("
                          + std::to_string(version_) + ")");
    const std::uint64_t pageSize = version_ == MDB_VER_JET3 ? 2048 : 4096;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize % pageSize != 0 || fileSize < 3 * pageSize)
        throw ImportError("The file " + inQuotes(path) + " is truncated: its "
                          + std::to_string(fileSize) + " bytes are not a whole number of "
                          + std::to_string(pageSize) + "-byte pages"
                          + (fileSize < 3 * pageSize ? " holding the list of tables" : ""));
    pageCount_ = fileSize / pageSize;

    prepareLibraryEnvironment({});
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb && mdb->f->jet_version == MDB_VER_JET3) {
        // Jet 3 text is in the code page the header names; names in the
        // catalog must be read with the same one, so open again with it.
        codePage_ = std::make_unique<CodePage>(mdb->f->code_page);
        mdb_close(mdb);
        prepareLibraryEnvironment(codePage_->name());
        mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    }
    if (!mdb)
        throw ImportError("The file " + inQuotes(path) + " could not be opened as a Jet database");
    mdb_.reset(mdb);

    if (!mdb_read_catalog(mdb, MDB_ANY))
        throw ImportError("The list of tables in " + inQuotes(path)
                          + " could not be read: the file is damaged");

    // The catalog is itself a table (MSysObjects); a short read of it would
    // silently leave tables out.
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || strcasecmp(entry->object_name, "MSysObjects") != 0)
            continue;
        MdbTableDef* catalog = mdb_read_table(entry);
        bool whole = catalog && mdb_read_columns(catalog);
        if (whole) {
            std::uint64_t rows = 0;
            mdb_rewind_table(catalog);
            while (mdb_fetch_row(catalog))
                ++rows;
            whole = rows == catalog->num_rows;
        }
        if (catalog)
            mdb_free_tabledef(catalog);
        if (!whole)
            throw ImportError("The list of tables in " + inQuotes(path)
                              + " could not be read whole: the file is damaged or truncated");
    }
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(entry))
            tables_.emplace_back(entry->object_name);
    }
}

Source::~Source() = default;

void Source::Close::operator()(void* mdb) const
{
    mdb_close(handle(mdb));
}

void Source::Table::Free::operator()(void* table) const
{
    mdb_free_tabledef(static_cast<MdbTableDef*>(table));
}

std::string Source::formatName() const
{
    switch (version_) {
    case MDB_VER_JET3: return "Jet 3";
    case MDB_VER_JET4: return "Jet 4";
    default: return "ACE";
    }
}

std::unique_ptr<Source::Table> Source::openTable(const std::string& name)
{
    MdbHandle* mdb = handle(mdb_.get());
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && name == entry->object_name)
            return std::unique_ptr<Table>(new Table(*this, entry));
    }
    throw ImportError("The table " + inQuotes(name) + " is not in the file");
}

Source::Table::Table(Source& source, void* catalogEntry) : source_(source)
{
    auto* entry = static_cast<MdbCatalogEntry*>(catalogEntry);
    info_.name = entry->object_name;
    MdbTableDef* table = mdb_read_table(entry);
    if (!table)
        throw ImportError("The table " + inQuotes(info_.name)
                          + " could not be read: its definition is damaged");
    table_.reset(table);
    if (!mdb_read_columns(table) || table->columns->len != table->num_cols)
        throw ImportError("The columns of table " + inQuotes(info_.name)
                          + " could not be read: the table's definition is damaged");
    info_.rowCount = table->num_rows;
    const bool jet3 = source_.version_ == MDB_VER_JET3;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        if (!knownType(col->col_type))
            throw ImportError("The column " + inQuotes(col->name) + " of table " + inQuotes(info_.name)
                              + " has a type that cannot be converted (type code "
                              + std::to_string(col->col_type) + ")");
        Column c;
        c.name = col->name;
        c.type = static_cast<ColumnType>(col->col_type);
        c.length = col->col_type == MDB_TEXT && !jet3 ? col->col_size / 2 : col->col_size;
        // libmdb reads a Decimal's scale into col_prec and its precision into
        // col_scale (see how mdb_numeric_to_string uses them).
        c.precision = col->col_scale;
        c.scale = col->col_prec;
        c.autoNumber = col->col_type == MDB_LONGINT && col->is_long_auto;
        info_.columns.push_back(std::move(c));
    }
    fields_.resize(sizeof(MdbField) * std::max(1u, table->num_cols));
    buffer_.resize(std::max<std::size_t>(MDB_BIND_SIZE,
                                         2 * std::size_t(handle(source_.mdb_.get())->fmt->pg_size)));
    mdb_rewind_table(table);
}

Source::Table::~Table() = default;

std::string Source::Table::where(const std::string& columnName) const
{
    return "Table " + inQuotes(info_.name) + ", row " + std::to_string(rowsRead_) + ", column "
        + inQuotes(columnName);
}

bool Source::Table::next(std::vector<Cell>& row)
{
    auto* table = static_cast<MdbTableDef*>(table_.get());
    MdbHandle* mdb = handle(source_.mdb_.get());
    if (!mdb_fetch_row(table)) {
        if (rowsRead_ != info_.rowCount)
            throw ImportError("The table " + inQuotes(info_.name) + " records "
                              + std::to_string(info_.rowCount) + " rows, but "
                              + std::to_string(rowsRead_)
                              + " could be read: the file is damaged or truncated");
        return false;
    }
    ++rowsRead_;

    // mdb_fetch_row has just read row cur_row - 1 of the page in pg_buf; crack
    // it again to tell a NULL from an empty value.
    int start = 0;
    size_t size = 0;
    auto* fields = reinterpret_cast<MdbField*>(fields_.data());
    if (table->cur_row == 0 || mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0
        || mdb_crack_row(table, start & kOffsetMask, size, fields) < 0)
        throw ImportError("Table " + inQuotes(info_.name) + ", row " + std::to_string(rowsRead_)
                          + " could not be read: the file is damaged");

    const int pageSize = int(mdb->fmt->pg_size);
    const bool jet3 = source_.version_ == MDB_VER_JET3;
    row.assign(table->num_cols, Cell{});
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const MdbField& f = fields[i];
        if (f.colnum < 0 || unsigned(f.colnum) >= table->num_cols)
            throw ImportError("Table " + inQuotes(info_.name) + ", row " + std::to_string(rowsRead_)
                              + " could not be read: the file is damaged");
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, f.colnum));
        const std::string& name = info_.columns[std::size_t(f.colnum)].name;
        Cell& cell = row[std::size_t(f.colnum)];

        if (col->col_type == MDB_BOOL) { // the null bit is the value
            cell.kind = Cell::Kind::Integer;
            cell.integer = f.is_null ? 0 : 1;
            continue;
        }
        if (f.is_null)
            continue;
        if (f.siz < 0 || f.start < 0 || f.start + f.siz > pageSize)
            throw ImportError(where(name) + ": the value lies outside its page (the file is damaged)");
        const unsigned char* p = mdb->pg_buf + f.start;
        auto need = [&](int bytes) {
            if (f.siz < bytes)
                throw ImportError(where(name) + ": the value is " + std::to_string(f.siz)
                                  + " bytes long where " + std::to_string(bytes)
                                  + " were expected (the file is damaged)");
        };
        auto setText = [&](std::string text) {
            cell.kind = Cell::Kind::Text;
            cell.bytes = std::move(text);
        };
        auto setInteger = [&](std::int64_t v) {
            cell.kind = Cell::Kind::Integer;
            cell.integer = v;
        };
        switch (col->col_type) {
        case MDB_BYTE:
            need(1);
            setInteger(p[0]);
            break;
        case MDB_INT:
            need(2);
            setInteger(std::int16_t(p[0] | p[1] << 8));
            break;
        case MDB_LONGINT:
            need(4);
            setInteger(std::int32_t(le32(p)));
            break;
        case MDB_MONEY:
            need(8);
            setText(currencyText(std::int64_t(le64(p))));
            break;
        case MDB_FLOAT: {
            need(4);
            const std::uint32_t bits = le32(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            cell.kind = Cell::Kind::Real;
            cell.real = singleToDouble(v);
            break;
        }
        case MDB_DOUBLE: {
            need(8);
            const std::uint64_t bits = le64(p);
            cell.kind = Cell::Kind::Real;
            std::memcpy(&cell.real, &bits, sizeof cell.real);
            break;
        }
        case MDB_DATETIME: {
            need(8);
            const std::uint64_t bits = le64(p);
            double days;
            std::memcpy(&days, &bits, sizeof days);
            setText(dateTimeText(days));
            break;
        }
        case MDB_REPID:
            need(16);
            setText(guidText(p));
            break;
        case MDB_NUMERIC:
            need(17);
            setText(numericText(p, col->col_prec));
            break;
        case MDB_TEXT:
            setText(jet3 ? source_.codePage_->toUtf8(p, std::size_t(f.siz))
                         : jet4TextToUtf8(p, std::size_t(f.siz)));
            break;
        case MDB_BINARY:
            cell.kind = Cell::Kind::Blob;
            cell.bytes.assign(reinterpret_cast<const char*>(p), std::size_t(f.siz));
            break;
        case MDB_MEMO: {
            const std::string raw = readLongValue(col, p, f.siz, name);
            setText(jet3 ? source_.codePage_->toUtf8(
                               reinterpret_cast<const unsigned char*>(raw.data()), raw.size())
                         : jet4TextToUtf8(reinterpret_cast<const unsigned char*>(raw.data()),
                                          raw.size()));
            break;
        }
        case MDB_OLE:
            cell.kind = Cell::Kind::Blob;
            cell.bytes = readLongValue(col, p, f.siz, name);
            break;
        }
    }
    return true;
}

// A Memo or OLE value: a 12-byte header in the row (length and flags, then
// where the data is), the data inline after it, in one row of a long-value
// page, or in a chain of such rows.
std::string Source::Table::readLongValue(void* column, const unsigned char* header, int size,
                                         const std::string& columnName)
{
    if (size == 0)
        return {};
    if (size < MDB_MEMO_OVERHEAD)
        throw ImportError(where(columnName)
                          + ": the value's header is cut short (the file is damaged)");
    unsigned char head[MDB_MEMO_OVERHEAD];
    std::memcpy(head, header, sizeof head);
    const std::uint32_t word = le32(head);
    const std::uint32_t length = word & kLengthMask;
    const bool inlineValue = word & kInline;
    const bool singlePage = !inlineValue && (word & kSinglePage);

    auto truncated = [&](std::uint32_t pageRow) {
        if ((pageRow >> 8) >= source_.pageCount_)
            throw ImportError(where(columnName) + ": the value is stored on page "
                              + std::to_string(pageRow >> 8) + ", beyond the end of the file ("
                              + std::to_string(source_.pageCount_)
                              + " pages): the file is truncated");
    };
    if (!inlineValue)
        truncated(le32(head + 4));

    MdbHandle* mdb = handle(source_.mdb_.get());
    auto* col = static_cast<MdbColumn*>(column);
    struct Unbind {
        MdbColumn* col;
        ~Unbind() { col->bind_ptr = nullptr; }
    } unbind{col};
    col->bind_ptr = buffer_.data();

    std::string value;
    value.reserve(length);
    std::size_t n = mdb_ole_read(mdb, col, head, buffer_.size());
    value.append(buffer_.data(), n);
    if (!inlineValue && !singlePage) {
        while (value.size() < length && col->cur_blob_pg_row != 0) {
            truncated(col->cur_blob_pg_row);
            n = mdb_ole_read_next(mdb, col, head);
            if (n == 0)
                break;
            value.append(buffer_.data(), n);
        }
    }
    if (value.size() != length)
        throw ImportError(where(columnName) + ": the value's header records " + std::to_string(length)
                          + " bytes, but " + std::to_string(value.size())
                          + " could be read (the file is damaged or truncated)");
    return value;
}

} // namespace jet
