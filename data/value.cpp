#include "value.h"

Value Value::fromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return bytes(v.toByteArray());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
        return integer(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        return real(v.toDouble());
    default:
        return text(v.toString());
    }
}

QString Value::toString() const
{
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return QString::number(int_);
    case Type::Real: return QString::number(real_);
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
    case Type::Bytes: return bytes_;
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
