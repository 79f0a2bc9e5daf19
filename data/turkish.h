#pragma once

#include <QString>
#include <QStringView>

#include <string>

// Turkish text rules for searching and sorting names.
namespace turkish {

// Lower case by Turkish rules: "I" -> "ı", "İ" -> "i".
QString fold(const QString& text);

// A key whose plain lexicographic order is Turkish alphabetical order with case
// ignored (a < b < c < ç < ... < ı < i < ... < ş < ... < ü < ... < z; digits
// before letters, spaces and punctuation before digits). A text t begins with
// p, case ignored, exactly when key(t) begins with key(p).
std::u32string key(QStringView text);
// key(text) appended to `out`.
void appendKey(QStringView text, std::u32string& out);

// Turkish alphabetical order; texts equal with case ignored are ordered by
// their code units, so that the order is total.
int compare(const QString& a, const QString& b);

}
