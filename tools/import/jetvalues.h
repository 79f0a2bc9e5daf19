// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Decoding of the values a Jet file stores, from their bytes on the page, into
// what the SQLite file holds. Nothing here depends on libmdb.

#include <cstddef>
#include <cstdint>
#include <string>

namespace jet {

// Jet 4 text: UTF-16LE, or "Unicode compressed" when it starts with FF FE
// (runs of one-byte Latin-1 characters and two-byte characters, each run
// switched by a 00 byte). Returns UTF-8; an unpaired surrogate becomes U+FFFD.
std::string jet4TextToUtf8(const unsigned char* data, std::size_t size);

// Jet 3 text: one of Windows' code pages, named in the file's header.
class CodePage {
public:
    // codePage 0 (not recorded) means Windows-1252.
    explicit CodePage(int codePage);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // The iconv name used, e.g. "CP1254".
    const std::string& name() const { return name_; }
    // Bytes the code page leaves undefined keep their value (U+0080...U+00FF),
    // as Windows itself reads them.
    std::string toUtf8(const unsigned char* data, std::size_t size) const;

private:
    std::string name_;
    void* iconv_ = nullptr;
};

// A Date/Time value (days since 1899-12-30; the fraction is the time of day,
// also for days before that date) as "YYYY-MM-DD HH:MM:SS", with ".mmm" when the
// value has milliseconds.
std::string dateTimeText(double days);

// A Replication ID (16 bytes) as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string guidText(const unsigned char* data);

// A Currency value (a 64-bit count of ten-thousandths) as exact decimal text,
// e.g. "-12.3400".
std::string currencyText(std::int64_t tenThousandths);

// A Decimal value (17 bytes: sign byte, then a 96/128-bit magnitude in four
// little-endian words, most significant first) with `scale` digits after the
// point, as exact decimal text.
std::string numericText(const unsigned char* data, int scale);

// A Single value as the double that prints the same shortest decimal
// (1.1f -> 1.1, not 1.100000023841858).
double singleToDouble(float value);

inline std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t le64(const unsigned char* p)
{
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

}   // namespace jet
