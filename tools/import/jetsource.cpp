// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jetsource.h"

#include "importerror.h"

// glib first: mdbtools.h includes it inside extern "C", which C++ cannot take.
#include <glib.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace jet {

namespace {

constexpr int kOffsetMask = 0x1fff;
constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSinglePage = 0x40000000u;
constexpr std::uint32_t kLengthMask = 0x3fffffffu;

MdbHandle* handle(void* p) { return static_cast<MdbHandle*>(p); }

bool knownType(int type)
{
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_BINARY:
    case MDB_TEXT:
    case MDB_OLE:
    case MDB_MEMO:
    case MDB_REPID:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

// The name Access gives a column type that cannot be converted.
std::string unconvertibleTypeName(int type)
{
    switch (type) {
    case 0x12: return "Complex (an Attachment, a multi-valued field or a memo's version history)";
    case 0x13: return "Large Number";
    case 0x14: return "Date/Time Extended";
    default: return "unknown (type code " + std::to_string(type) + ")";
    }
}

// A page as Jet writes it starts with its type (0 the file header, 1 data,
// 2 a table definition, 3 an index, 4 a leaf index, 5 a usage map) and, but
// in Jet 3's usage maps, a 1.
bool looksLikePage(const unsigned char* p) { return p[0] >= 1 && p[0] <= 5 && p[1] == 1; }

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

}   // namespace

// libmdb reads a page that starts at the end of the file as a page of zeros,
// and goes on with that; read through this stream, any page beyond the last
// one is an error instead (and is noted, to tell the user the file is cut
// short). The file is mapped into memory: libmdb reads the same pages again
// and again (hundreds of times each), which as system calls costs seconds.
struct Source::PageFile {
    const char* data = nullptr;
    off64_t size = 0;
    off64_t pos = 0;
    off64_t pageSize = 4096;
    bool beyondEnd = false;
    std::uint64_t firstMissingPage = 0;

    ~PageFile()
    {
        if (data)
            munmap(const_cast<char*>(data), size_t(size));
    }

    static ssize_t read(void* cookie, char* buffer, size_t size)
    {
        auto* f = static_cast<PageFile*>(cookie);
        if (f->pos >= f->size) {
            if (!f->beyondEnd)
                f->firstMissingPage = std::uint64_t(f->pos / f->pageSize);
            f->beyondEnd = true;
            errno = EIO;
            return -1;
        }
        const auto n = size_t(std::min<off64_t>(off64_t(size), f->size - f->pos));
        std::memcpy(buffer, f->data + f->pos, n);
        f->pos += off64_t(n);
        return ssize_t(n);
    }
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto* f = static_cast<PageFile*>(cookie);
        // The end is reported far away: libmdb compares a page's offset with
        // it and, past it, gives up without a word; this way the read comes
        // here and the missing page is known.
        const off64_t farEnd = off64_t(1) << 60;
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos
                                                                         : farEnd;
        if (base + *offset < 0)
            return -1;
        f->pos = base + *offset;
        *offset = f->pos;
        return 0;
    }
    static int close(void*) { return 0; }
};

struct Source::CatalogEntry {
    MdbCatalogEntry entry{};
    std::string name;   // whole, where entry.object_name may be cut short
};

void Source::fail(const std::string& message, const std::string& table) const
{
    if (file_ && file_->beyondEnd)
        throw ImportError("The file " + inQuotes(path_) + " is truncated: it ends after page "
                              + std::to_string(pageCount_ - 1) + ", but page "
                              + std::to_string(file_->firstMissingPage) + " is needed"
                              + (table.empty()                ? ""
                                     : table == "MSysObjects" ? " to read the list of tables"
                                                              : " to read table " + inQuotes(table)),
                          true);
    throw ImportError(message);
}

void Source::needPage(std::uint64_t page, const std::string& table) const
{
    if (page < pageCount_)
        return;
    if (!file_->beyondEnd)
        file_->firstMissingPage = page;
    file_->beyondEnd = true;
    fail("", table);
}

// A table's definition page holds, at fixed places, where the table's usage
// map and free-space map lie: a row of some page. libmdb takes the row's
// offsets as they stand (the length may come out negative, the start may
// carry flag bits), copies the map, and later follows the page numbers a
// usage map of the second kind lists, quitting the process when one of them
// cannot be read. All of that is checked here first.
void Source::checkTableDefinition(std::uint32_t page, const std::string& table) const
{
    const MdbFormatConstants* fmt = handle(mdb_.get())->fmt;
    const auto pageSize = std::size_t(fmt->pg_size);
    const std::string damaged = "The definition of table " + inQuotes(table) + " is damaged";
    needPage(page, table);
    if (page == 0)
        fail(damaged + " (it is said to be on page 0)");
    const auto* p = reinterpret_cast<const unsigned char*>(file_->data) + page * pageSize;
    if (p[0] != MDB_PAGE_TABLE)
        fail(damaged + " (page " + std::to_string(page) + " is not a table definition)");
    if (std::size_t(fmt->tab_free_map_offset) + 4 > pageSize
        || std::size_t(fmt->tab_usage_map_offset) + 4 > pageSize)
        fail(damaged);
    checkPageMap(le32(p + fmt->tab_usage_map_offset), true, table);
    checkPageMap(le32(p + fmt->tab_free_map_offset), false, table);
}

void Source::checkPageMap(std::uint32_t pageRow, bool followed, const std::string& table) const
{
    const MdbFormatConstants* fmt = handle(mdb_.get())->fmt;
    const auto pageSize = std::uint32_t(fmt->pg_size);
    const std::uint32_t page = pageRow >> 8;
    const std::uint32_t row = pageRow & 0xff;
    auto damaged = [&](const std::string& why) {
        fail("The page map of table " + inQuotes(table) + " is damaged (" + why + ")");
    };
    needPage(page, table);
    const auto* p = reinterpret_cast<const unsigned char*>(file_->data) + page * pageSize;
    const std::uint32_t countAt = fmt->row_count_offset;
    if (countAt + 2 + 2 * (row + 1) > pageSize || row >= std::uint32_t(p[countAt] | p[countAt + 1] << 8))
        damaged("page " + std::to_string(page) + " has no row " + std::to_string(row));
    const auto offset = [&](std::uint32_t r) {
        const unsigned char* q = p + countAt + 2 + 2 * r;
        return std::uint32_t(q[0] | q[1] << 8);
    };
    const std::uint32_t start = offset(row);
    const std::uint32_t end = row == 0 ? pageSize : offset(row - 1) & kOffsetMask;
    // The free-space map is only copied (it matters to writers): an empty one
    // does no harm.
    if (start > kOffsetMask || start >= pageSize || end > pageSize || start > end
        || (followed && start == end))
        damaged("its row on page " + std::to_string(page) + " lies outside the page");
    if (!followed)
        return;
    const std::uint32_t length = end - start;
    const unsigned char* map = p + start;
    if (map[0] == 0 && length < 5)
        damaged("it is " + std::to_string(length) + " bytes long");
    if (map[0] == 1) {
        for (std::uint32_t at = 1; at + 4 <= length; at += 4) {
            needPage(le32(map + at), table);
        }
    }
}

void Source::refuseEncrypted(const void* handleIn) const
{
    const auto* mdb = static_cast<const MdbHandle*>(handleIn);
    const std::string what = "The file " + inQuotes(path_) + " is encrypted";
    const std::string how = ": it cannot be converted as it is. Save a copy without encryption "
                            "or password with the program that wrote it, and convert that copy";
    if (mdb->f->db_key != 0)
        throw ImportError(what + how, true);
    // An encrypted file of a later Access (ACE) keeps no such key: every page
    // but the header then looks like noise. A damaged file still holds most
    // pages whole.
    const auto pageSize = std::uint64_t(file_->pageSize);
    const std::uint64_t last = std::min<std::uint64_t>(pageCount_, 17);
    for (std::uint64_t page = 1; page < last; ++page)
        if (looksLikePage(reinterpret_cast<const unsigned char*>(file_->data) + page * pageSize))
            return;
    throw ImportError(what + " (none of its first pages can be read without a key)" + how, true);
}

// The pages that the file's own map of free pages (row 0 of page 1) lists;
// none when that map cannot be read.
std::vector<bool> Source::freePages() const
{
    std::vector<bool> free(pageCount_, false);
    const MdbFormatConstants* fmt = handle(mdb_.get())->fmt;
    const auto pageSize = std::size_t(fmt->pg_size);
    const std::size_t countAt = fmt->row_count_offset;
    if (pageCount_ < 2)
        return free;
    const auto* p = reinterpret_cast<const unsigned char*>(file_->data) + pageSize;
    if (p[0] != MDB_PAGE_DATA || (p[countAt] | p[countAt + 1] << 8) < 1)
        return free;
    const std::size_t start = std::size_t(p[countAt + 2] | p[countAt + 3] << 8) & kOffsetMask;
    if (start >= pageSize)
        return free;
    const unsigned char* map = p + start;
    const std::size_t length = pageSize - start;
    auto mark = [&](std::uint64_t first, const unsigned char* bits, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i)
            for (int bit = 0; bit < 8; ++bit)
                if ((bits[i] >> bit & 1) && first + 8 * i + std::size_t(bit) < pageCount_)
                    free[first + 8 * i + std::size_t(bit)] = true;
    };
    if (map[0] == 0 && length >= 5) {
        mark(le32(map + 1), map + 5, length - 5);
    } else if (map[0] == 1) {
        const std::uint64_t perPage = (pageSize - 4) * 8;
        for (std::size_t k = 0; 1 + 4 * k + 4 <= length; ++k) {
            const std::uint32_t mapPage = le32(map + 1 + 4 * k);
            if (mapPage != 0 && mapPage < pageCount_)
                mark(k * perPage,
                     reinterpret_cast<const unsigned char*>(file_->data) + mapPage * pageSize + 4,
                     pageSize - 4);
        }
    }
    return free;
}

std::uint64_t Source::liveRows(std::uint32_t definitionPage)
{
    if (!liveCounted_) {
        liveCounted_ = true;
        const MdbFormatConstants* fmt = handle(mdb_.get())->fmt;
        const auto pageSize = std::size_t(fmt->pg_size);
        const std::size_t countAt = fmt->row_count_offset;
        const std::vector<bool> free = freePages();
        std::vector<std::pair<std::uint32_t, std::uint64_t>> counts;
        for (std::uint64_t page = 1; page < pageCount_; ++page) {
            const auto* p = reinterpret_cast<const unsigned char*>(file_->data) + page * pageSize;
            if (p[0] != MDB_PAGE_DATA || free[page])
                continue;
            const std::uint32_t owner = le32(p + 4);
            // As many row offsets as fit on the page; libmdb skips those
            // marked deleted.
            const std::size_t rows = std::min<std::size_t>(std::size_t(p[countAt] | p[countAt + 1] << 8),
                                                           (pageSize - countAt - 2) / 2);
            std::uint64_t live = 0;
            for (std::size_t r = 0; r < rows; ++r)
                live += (p[countAt + 2 + 2 * r + 1] & 0x40) == 0;
            counts.emplace_back(owner, live);
        }
        std::sort(counts.begin(), counts.end());
        for (const auto& [owner, live] : counts) {
            if (!liveRows_.empty() && liveRows_.back().first == owner)
                liveRows_.back().second += live;
            else
                liveRows_.emplace_back(owner, live);
        }
    }
    const auto it = std::lower_bound(liveRows_.begin(), liveRows_.end(),
                                     std::make_pair(definitionPage, std::uint64_t(0)));
    return it != liveRows_.end() && it->first == definitionPage ? it->second : 0;
}

std::vector<std::string> Source::takeNotes() { return std::exchange(notes_, {}); }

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
    if (fileSize < 3 * pageSize)
        throw ImportError("The file " + inQuotes(path) + " is truncated: its "
                          + std::to_string(fileSize)
                          + " bytes are too few to hold even the list of tables");
    if (fileSize % pageSize != 0)
        throw ImportError("The file " + inQuotes(path) + " is truncated: its "
                          + std::to_string(fileSize) + " bytes are not a whole number of "
                          + std::to_string(pageSize) + "-byte pages");
    pageCount_ = fileSize / pageSize;

    prepareLibraryEnvironment({});
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb && mdb->f->jet_version == MDB_VER_JET3) {
        // Jet 3 text is in the code page the header names. Values are decoded
        // here, but column names by libmdb, which must be told the code page
        // before it opens the file: open it again.
        codePage_ = std::make_unique<CodePage>(mdb->f->code_page);
        mdb_close(mdb);
        prepareLibraryEnvironment(codePage_->name());
        mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    }
    if (!mdb)
        throw ImportError("The file " + inQuotes(path) + " could not be opened as a Jet database");
    mdb_.reset(mdb);

    file_ = std::make_unique<PageFile>();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* map = fd < 0 ? MAP_FAILED : mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    if (fd >= 0)
        ::close(fd);
    if (map == MAP_FAILED)
        throw ImportError("The file " + inQuotes(path) + " cannot be read: " + std::strerror(mapError));
    file_->data = static_cast<const char*>(map);
    file_->size = off64_t(fileSize);
    file_->pageSize = off64_t(pageSize);
    refuseEncrypted(mdb);
    FILE* stream = fopencookie(file_.get(), "r",
                               {PageFile::read, nullptr, PageFile::seek, PageFile::close});
    if (!stream)
        throw ImportError("The file " + inQuotes(path) + " cannot be read: " + std::strerror(errno));
    setvbuf(stream, nullptr, _IONBF, 0);
    std::fclose(mdb->f->stream);
    mdb->f->stream = stream;

    // The list of tables is itself a table, MSysObjects, whose definition is
    // on page 2. It is read here like any other (libmdb's own catalog reader
    // also parses every object's properties, and can loop without end on a
    // damaged property block).
    CatalogEntry* catalog = catalog_.emplace_back(std::make_unique<CatalogEntry>()).get();
    catalog->entry.mdb = mdb;
    catalog->entry.object_type = MDB_TABLE;
    catalog->entry.table_pg = 2;
    std::strcpy(catalog->entry.object_name, "MSysObjects");
    catalog->name = "MSysObjects";
    try {
        Table objects(*this, *catalog, {"Id", "Name", "Type", "Flags"});
        std::vector<Cell> row;
        while (objects.next(row)) {
            const Cell& id = row[objects.columnIndex("Id")];
            const Cell& name = row[objects.columnIndex("Name")];
            const Cell& type = row[objects.columnIndex("Type")];
            const Cell& flags = row[objects.columnIndex("Flags")];
            // A user table: type 1, and neither of the system flags.
            if (type.kind != Cell::Kind::Integer || (type.integer & 0x7F) != MDB_TABLE
                || name.kind != Cell::Kind::Text || id.kind != Cell::Kind::Integer
                || (flags.kind == Cell::Kind::Integer && (flags.integer & 0x80000002) != 0))
                continue;
            auto entry = std::make_unique<CatalogEntry>();
            entry->entry.mdb = mdb;
            entry->entry.object_type = MDB_TABLE;
            entry->entry.table_pg = static_cast<unsigned long>(id.integer & 0x00FFFFFF);
            entry->name = name.bytes;
            // libmdb keeps at most MDB_MAX_OBJ_NAME bytes; cut on a character's start.
            std::size_t n = std::min<std::size_t>(name.bytes.size(), MDB_MAX_OBJ_NAME);
            while (n > 0 && n < name.bytes.size() && (name.bytes[n] & 0xC0) == 0x80)
                --n;
            std::memcpy(entry->entry.object_name, name.bytes.data(), n);
            tables_.push_back(name.bytes);
            catalog_.push_back(std::move(entry));
        }
    } catch (const ImportError& e) {
        if (e.precise())
            throw;
        throw ImportError("The list of tables in " + inQuotes(path) + " could not be read whole ("
                          + e.what() + ")");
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
    for (const auto& c : catalog_)
        if (c->name == name)
            return std::unique_ptr<Table>(new Table(*this, *c));
    throw ImportError("The table " + inQuotes(name) + " is not in the file");
}

Source::Table::Table(Source& source, CatalogEntry& entry, const std::vector<std::string>& only)
    : source_(source)
{
    info_.name = entry.name;
    definitionPage_ = std::uint32_t(entry.entry.table_pg);
    source_.checkTableDefinition(std::uint32_t(entry.entry.table_pg), info_.name);
    MdbTableDef* table = mdb_read_table(&entry.entry);
    if (!table)
        source_.fail("The table " + inQuotes(info_.name)
                         + " could not be read: its definition is damaged",
                     info_.name);
    table_.reset(table);
    if (!mdb_read_columns(table) || table->columns->len != table->num_cols)
        source_.fail("The columns of table " + inQuotes(info_.name)
                         + " could not be read: the table's definition is damaged",
                     info_.name);
    if (source_.file_->beyondEnd)   // libmdb goes on with what it could not read
        source_.fail("", info_.name);
    info_.rowCount = table->num_rows;
    // libmdb returns no row at all while the recorded count is 0.
    if (table->num_rows == 0)
        table->num_rows = 1;
    const bool jet3 = source_.version_ == MDB_VER_JET3;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        const bool wanted =
            only.empty() || std::find(only.begin(), only.end(), col->name) != only.end();
        wanted_.push_back(wanted);
        if (wanted && !knownType(col->col_type))
            source_.fail("The column " + inQuotes(col->name) + " of table " + inQuotes(info_.name)
                             + " has a type that cannot be converted: "
                             + unconvertibleTypeName(col->col_type),
                         info_.name);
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
    // mdb_ole_read copies at most one page at a time into it.
    const auto pageSize = std::size_t(handle(source_.mdb_.get())->fmt->pg_size);
    buffer_.resize(std::max<std::size_t>(MDB_BIND_SIZE, 2 * pageSize));
    mdb_rewind_table(table);
}

Source::Table::~Table() = default;

std::size_t Source::Table::columnIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < info_.columns.size(); ++i)
        if (info_.columns[i].name == name)
            return i;
    source_.fail("The table " + inQuotes(info_.name) + " has no column " + inQuotes(name),
                 info_.name);
}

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
        if (source_.file_->beyondEnd)
            source_.fail("", info_.name);
        if (rowsRead_ < info_.rowCount)
            live_ = source_.liveRows(definitionPage_);
        const auto rows = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); };
        // Fewer rows than recorded are taken only when the table's pages,
        // wherever they lie in the file, hold no more: then the count is
        // merely out of date. More rows than recorded are the table's own
        // rows, found through its own map of pages.
        if (rowsRead_ < info_.rowCount && rowsRead_ != live_)
            source_.fail("The table " + inQuotes(info_.name) + " records " + rows(info_.rowCount)
                             + ", but " + std::to_string(rowsRead_)
                             + " could be read: the file is damaged or truncated",
                         info_.name);
        if (rowsRead_ != info_.rowCount)
            source_.notes_.push_back("The table " + inQuotes(info_.name) + " records "
                                     + rows(info_.rowCount) + ", but its pages hold "
                                     + std::to_string(rowsRead_)
                                     + ": the count in the file is out of date; all "
                                     + std::to_string(rowsRead_) + " were read.");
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
        source_.fail("Table " + inQuotes(info_.name) + ", row " + std::to_string(rowsRead_)
                         + " could not be read: the file is damaged",
                     info_.name);

    const int pageSize = int(mdb->fmt->pg_size);
    const bool jet3 = source_.version_ == MDB_VER_JET3;
    row.assign(table->num_cols, Cell{});
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const MdbField& f = fields[i];
        if (f.colnum < 0 || unsigned(f.colnum) >= table->num_cols)
            source_.fail("Table " + inQuotes(info_.name) + ", row " + std::to_string(rowsRead_)
                             + " could not be read: the file is damaged",
                         info_.name);
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, f.colnum));
        const std::string& name = info_.columns[std::size_t(f.colnum)].name;
        Cell& cell = row[std::size_t(f.colnum)];

        if (!wanted_[std::size_t(f.colnum)])
            continue;
        if (col->col_type == MDB_BOOL) {   // the null bit is the value
            cell.kind = Cell::Kind::Integer;
            cell.integer = f.is_null ? 0 : 1;
            continue;
        }
        if (f.is_null)
            continue;
        if (f.siz < 0 || f.start < 0 || f.start + f.siz > pageSize)
            source_.fail(where(name) + ": the value lies outside its page (the file is damaged)",
                         info_.name);
        const unsigned char* p = mdb->pg_buf + f.start;
        auto need = [&](int bytes) {
            if (f.siz < bytes)
                source_.fail(where(name) + ": the value is " + std::to_string(f.siz)
                                 + " bytes long where " + std::to_string(bytes)
                                 + " were expected (the file is damaged)",
                             info_.name);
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
    if (source_.file_->beyondEnd)
        source_.fail("", info_.name);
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
        source_.fail(where(columnName)
                         + ": the value's header is cut short (the file is damaged)",
                     info_.name);
    unsigned char head[MDB_MEMO_OVERHEAD];
    std::memcpy(head, header, sizeof head);
    const std::uint32_t word = le32(head);
    const std::uint32_t length = word & kLengthMask;
    const bool inlineValue = word & kInline;
    const bool singlePage = !inlineValue && (word & kSinglePage);

    auto truncated = [&](std::uint32_t pageRow) {
        if ((pageRow >> 8) >= source_.pageCount_)
            source_.fail(where(columnName) + ": the value is stored on page "
                             + std::to_string(pageRow >> 8) + ", beyond the end of the file ("
                             + std::to_string(source_.pageCount_)
                             + " pages): the file is truncated",
                         info_.name);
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
        source_.fail(where(columnName) + ": the value's header records " + std::to_string(length)
                         + " bytes, but " + std::to_string(value.size())
                         + " could be read (the file is damaged or truncated)",
                     info_.name);
    return value;
}

}   // namespace jet
