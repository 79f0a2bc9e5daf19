#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// One stored value of a snapshot, kept compact: text stays UTF-8 until a
// control reads it, so a table's snapshot takes about the room it takes on disk.
class Value {
public:
    enum class Type : quint8 { Null, Integer, Real, Text, Bytes };

    Value() = default;
    static Value integer(qint64 v) { Value r; r.type_ = Type::Integer; r.int_ = v; return r; }
    static Value real(double v) { Value r; r.type_ = Type::Real; r.real_ = v; return r; }
    static Value text(QByteArray utf8) { Value r; r.type_ = Type::Text; r.bytes_ = std::move(utf8); return r; }
    static Value text(const QString& s) { return text(s.toUtf8()); }
    static Value bytes(QByteArray b) { Value r; r.type_ = Type::Bytes; r.bytes_ = std::move(b); return r; }

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    qint64 toInteger() const { return int_; }
    double toReal() const { return real_; }
    // The text's UTF-8 or the bytes as held; for a value kept in a ValueArena
    // this points into the arena: copy it (detachedBytes) to keep it longer.
    const QByteArray& rawBytes() const { return bytes_; }
    QByteArray detachedBytes() const { return QByteArray(bytes_.constData(), bytes_.size()); }
    QString toString() const;      // display text; empty for null
    QVariant toVariant() const;    // null -> invalid QVariant, Text -> QString; owns its data

    friend bool operator==(const Value& a, const Value& b);

private:
    Type type_ = Type::Null;
    union {
        qint64 int_ = 0;
        double real_;
    };
    QByteArray bytes_;
};

// Room for the bytes of many values read at once (a table's snapshot): the
// text and byte values it makes hold no allocation of their own and point into
// the arena, which must outlive them.
class ValueArena {
public:
    ValueArena() = default;
    ValueArena(const ValueArena&) = delete;
    ValueArena& operator=(const ValueArena&) = delete;

    Value text(const char* utf8, qsizetype size) { return Value::text(store(utf8, size)); }
    Value bytes(const char* data, qsizetype size) { return Value::bytes(store(data, size)); }
    void clear();

private:
    struct Block {
        char* data;
        size_t size;
        bool mapped;
    };
    struct Release {
        void operator()(Block* block) const;
    };
    using BlockPtr = std::unique_ptr<Block, Release>;
    static BlockPtr allocate(size_t size, bool mapped);
    QByteArray store(const char* data, qsizetype size);

    std::vector<BlockPtr> blocks_;
    char* free_ = nullptr;
    qsizetype left_ = 0;
    size_t held_ = 0;    // bytes in the growing blocks
};
