#include "value.h"

#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

QString Value::toString() const
{
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return QString::number(int_);
    case Type::Real: return QString::number(real_, 'g', QLocale::FloatingPointShortest);
    case Type::Text: return QString::fromUtf8(bytes_);
    case Type::Bytes: return QString::fromUtf8(bytes_);
    }
    return {};
}

QVariant Value::toVariant() const
{
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return QVariant::fromValue(int_);
    case Type::Real: return real_;
    case Type::Text: return QString::fromUtf8(bytes_);
    case Type::Bytes: return detachedBytes();
    }
    return {};
}

bool operator==(const Value& a, const Value& b)
{
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case Value::Type::Null: return true;
    case Value::Type::Integer: return a.int_ == b.int_;
    case Value::Type::Real: return a.real_ == b.real_;
    default: return a.bytes_ == b.bytes_;
    }
}

// The arena's memory comes in blocks that grow from 64 KiB, taken from the
// heap, to 2 MiB blocks that the system may back with one large page each once
// the arena holds 4 MiB: a small table stays in memory the heap already has, a
// table of 100,000 rows costs a few dozen page faults instead of tens of thousands.
namespace {
constexpr size_t kFirstBlock = size_t(64) << 10;
constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kHeapPart = size_t(4) << 20;   // held before the blocks become large pages
constexpr qsizetype kOwnBlock = 128 * 1024;     // values this large get a block of their own
}

ValueArena::BlockPtr ValueArena::allocate(size_t size, bool mapped)
{
#ifdef __linux__
    if (mapped) {
        // Map twice the size and keep the aligned half, so that it can be one large page.
        void* raw = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (start + size - 1) & ~uintptr_t(size - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (const uintptr_t tail = start + 2 * size - (aligned + size))
            munmap(reinterpret_cast<void*>(aligned + size), tail);
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
        return BlockPtr(new Block{reinterpret_cast<char*>(aligned), size, true});
    }
#endif
    return BlockPtr(new Block{new char[size], size, false});
}

void ValueArena::Release::operator()(Block* block) const
{
#ifdef __linux__
    if (block->mapped)
        munmap(block->data, block->size);
    else
#endif
        delete[] block->data;
    delete block;
}

QByteArray ValueArena::store(const char* data, qsizetype size)
{
    if (size == 0)
        return QByteArray::fromRawData("", 0);
    if (size >= kOwnBlock) {
        blocks_.push_back(allocate(size_t(size), false));
        std::memcpy(blocks_.back()->data, data, size_t(size));
        return QByteArray::fromRawData(blocks_.back()->data, size);
    }
    if (size > left_) {
        // A block always has room for the value that opens it: below the
        // own-block size a value can still be larger than the growing step.
        const size_t step = blocks_.empty() ? kFirstBlock : std::min(held_, kLargePage);
        const bool large = held_ >= kHeapPart;
        const size_t wanted = std::max(large ? kLargePage : step, size_t(size));
        blocks_.push_back(allocate(wanted, large && wanted == kLargePage));
        free_ = blocks_.back()->data;
        left_ = qsizetype(blocks_.back()->size);
        held_ += blocks_.back()->size;
    }
    char* at = free_;
    std::memcpy(at, data, size_t(size));
    free_ += size;
    left_ -= size;
    return QByteArray::fromRawData(at, size);
}

void ValueArena::clear()
{
    blocks_.clear();
    free_ = nullptr;
    left_ = 0;
    held_ = 0;
}
