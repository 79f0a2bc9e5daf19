// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <algorithm>

// One stored value, kept compact: text stays UTF-8 until a control reads it.
class Value {
public:
    enum class Type : quint8 { Null,
                               Integer,
                               Real,
                               Text,
                               Bytes };

    Value() = default;
    static Value integer(qint64 v)
    {
        Value r;
        r.type_ = Type::Integer;
        r.int_ = v;
        return r;
    }
    static Value real(double v)
    {
        Value r;
        r.type_ = Type::Real;
        r.real_ = v;
        return r;
    }
    static Value text(QByteArray utf8)
    {
        Value r;
        r.type_ = Type::Text;
        r.bytes_ = std::move(utf8);
        return r;
    }
    static Value text(const QString& s) { return text(s.toUtf8()); }
    static Value bytes(QByteArray b)
    {
        Value r;
        r.type_ = Type::Bytes;
        r.bytes_ = std::move(b);
        return r;
    }

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    qint64 toInteger() const { return int_; }
    double toReal() const { return real_; }
    // The text's UTF-8 or the bytes as held.
    const QByteArray& rawBytes() const { return bytes_; }
    QByteArray detachedBytes() const { return bytes_; }
    QString toString() const;     // display text; empty for null
    QVariant toVariant() const;   // null -> invalid QVariant, Text -> QString; owns its data

    friend bool operator==(const Value& a, const Value& b);

private:
    Type type_ = Type::Null;
    union {
        qint64 int_ = 0;
        double real_;
    };
    QByteArray bytes_;
};

// How many of a value's first `most` bytes to keep of `size` so that no
// UTF-8 character is cut in two: `most` moved back to where a character
// begins (over at most three continuation bytes).
inline qsizetype utf8Head(const char* data, qsizetype size, qsizetype most)
{
    if (size <= most)
        return size;
    qsizetype n = std::max<qsizetype>(most, 0);
    for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(data[n]) & 0xC0) == 0x80; ++back)
        --n;
    return n;
}
