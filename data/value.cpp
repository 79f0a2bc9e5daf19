// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "value.h"

#include <QLocale>


QString Value::toString() const
{
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return QString::number(int_);
    // Shortest text that reads back as the same double, so 0.1 is shown as "0.1" and not with
    // seventeen digits.
    case Type::Real: return QString::number(real_, 'g', QLocale::FloatingPointShortest);
    case Type::Text: return QString::fromUtf8(bytes_);
    // Bytes are shown as if they were UTF-8 text.
    case Type::Bytes: return QString::fromUtf8(bytes_);
    }
    return {};
}

QVariant Value::toVariant() const
{
    switch (type_) {
    case Type::Null: return {};
    // fromValue keeps the 64-bit integer type in the variant.
    case Type::Integer: return QVariant::fromValue(int_);
    case Type::Real: return real_;
    case Type::Text: return QString::fromUtf8(bytes_);
    case Type::Bytes: return detachedBytes();
    }
    return {};
}

bool operator==(const Value& a, const Value& b)
{
    // Values of different types never match, so Text "a" differs from Bytes "a".
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case Value::Type::Null: return true;
    case Value::Type::Integer: return a.int_ == b.int_;
    // Plain double comparison: NaN never equals itself, and 0.0 equals -0.0.
    case Value::Type::Real: return a.real_ == b.real_;
    default: return a.bytes_ == b.bytes_;
    }
}
