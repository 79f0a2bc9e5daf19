// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jetvalues.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

// Picks the UTF-8 length from the code point's size and spreads its bits over a lead byte and
// 0x80-marked continuation bytes; for example U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9
// (0x80 | 0x29).
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8.
class Utf16Decoder {
public:
    // Writes straight into the caller's string, which must outlive the decoder; the destructor's
    // flush turns a high surrogate still pending at the end into U+FFFD.
    explicit Utf16Decoder(std::string& out) : out_(out) {}
    ~Utf16Decoder() { flush(); }

    void put(char16_t u)
    {
        // A pending high surrogate pairs only with the next unit when that unit is a low
        // surrogate: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Any other unit
        // turns the pending one into U+FFFD and is then decoded on its own.
        if (high_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendUtf8(out_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
                high_ = 0;
                return;
            }
            flush();
        }
        // A high surrogate is held until the next unit shows whether it is paired; a low surrogate
        // with nothing before it becomes U+FFFD at once.
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            appendUtf8(out_, 0xFFFD);
        else
            appendUtf8(out_, u);
    }

private:
    void flush()
    {
        if (high_)
            appendUtf8(out_, 0xFFFD);
        high_ = 0;
    }

    std::string& out_;
    // Zero marks that nothing is pending; it is never a high surrogate, so it cannot be taken for
    // one.
    char16_t high_ = 0;
};

}   // namespace

std::string jet4TextToUtf8(const unsigned char* data, std::size_t size)
{
    std::string out;
    out.reserve(size * 3 / 2);
    {
        // The inner block ends the decoder before the return, so its final flush reaches out
        // first.
        Utf16Decoder decoder(out);
        if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
            // After the FF FE mark the text starts in one-byte mode, and each 00 byte switches
            // mode: FF FE 41 00 3A 04 gives 'A' from one byte, then U+043A from the pair 3A 04.
            bool compressed = true;
            std::size_t i = 2;
            while (i < size) {
                if (data[i] == 0) {
                    compressed = !compressed;
                    ++i;
                } else if (compressed) {
                    decoder.put(char16_t(data[i]));
                    ++i;
                } else if (i + 1 < size) {
                    decoder.put(char16_t(data[i] | data[i + 1] << 8));
                    i += 2;
                } else {
                    break;   // a lone last byte carries no character
                }
            }
        } else {
            // Plain UTF-16LE, low byte first; an odd last byte is dropped.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                decoder.put(char16_t(data[i] | data[i + 1] << 8));
        }
    }
    return out;
}

CodePage::CodePage(int codePage)
{
    // Zero or a negative number selects 1252; an unknown name is retried as CP1252, and if that
    // fails too the converter stays null and toUtf8 reads each byte as its own code point.
    name_ = "CP" + std::to_string(codePage > 0 ? codePage : 1252);
    iconv_t cd = iconv_open("UTF-8", name_.c_str());
    if (cd == iconv_t(-1)) {
        name_ = "CP1252";
        cd = iconv_open("UTF-8", name_.c_str());
    }
    iconv_ = cd == iconv_t(-1) ? nullptr : cd;
}

CodePage::~CodePage()
{
    if (iconv_)
        iconv_close(iconv_t(iconv_));
}

std::string CodePage::toUtf8(const unsigned char* data, std::size_t size) const
{
    std::string out;
    if (!iconv_) {
        for (std::size_t i = 0; i < size; ++i)
            appendUtf8(out, data[i]);
        return out;
    }
    auto cd = iconv_t(iconv_);
    // Resets the shift state, because the same descriptor is reused by every call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The buffer is reused each round: on E2BIG the loop just runs again on the remaining input,
    // so its size only sets how many rounds are needed.
    std::string buffer(size * 4 + 16, '\0');
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(data));
    std::size_t inLeft = size;
    while (inLeft > 0) {
        char* outStart = buffer.data();
        char* outPtr = outStart;
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(outStart, std::size_t(outPtr - outStart));
        // Any other failure stops iconv at the offending byte; that byte is appended as its own
        // code point, skipped and the state reset, and conversion resumes after it.
        if (rc == std::size_t(-1) && errno != E2BIG) {
            // Undefined in this code page: keep the byte's own value.
            appendUtf8(out, static_cast<unsigned char>(*in));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string dateTimeText(double days)
{
    // Beyond the years 1..9999 a value is no date: keep the number itself.
    if (!std::isfinite(days) || days < -693593.0 || days > 2958466.0) {
        // Values outside the range, and non-finite ones, come out as to_chars' shortest text for
        // the double.
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, days);
        return std::string(buffer, r.ptr);
    }
    // The day is truncated toward zero and the fraction taken by size, so -1.25 gives day -1 and
    // 0.25 × 86400000 = 21600000 ms, that is 1899-12-29 06:00:00.
    const double whole = std::trunc(days);
    auto day = static_cast<std::int64_t>(whole);
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400000.0));
    // Rounding can reach a whole day: 0.9999999999 rounds to 86400000 ms and becomes 00:00:00 of
    // the next day.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    // Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
    const std::int64_t z = day - 25569 + 719468;
    // z counts days from 0000-03-01 (25569 moves the serial to 1970-01-01, 719468 from there back
    // to that March); era is its floored 400-year cycle of 146097 days, also for negative z.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Years start in March so leap days end a year; serial 25569 traces as z 719468, era 4, doe
    // 135080, yoe 369, doy 306, mp 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                          static_cast<long long>(y), static_cast<long long>(m),
                          static_cast<long long>(d), static_cast<long long>(ms / 3600000),
                          static_cast<long long>(ms / 60000 % 60),
                          static_cast<long long>(ms / 1000 % 60));
    // Milliseconds are added only when nonzero: 500 ms gives ".500" after the seconds.
    if (ms % 1000)
        n += std::snprintf(buffer + n, sizeof buffer - std::size_t(n), ".%03lld",
                           static_cast<long long>(ms % 1000));
    return std::string(buffer, std::size_t(n));
}

std::string guidText(const unsigned char* p)
{
    char buffer[40];
    // Reads 16 bytes; the first three groups are stored little-endian and printed with their bytes
    // reversed, the last eight bytes in stored order, in uppercase hex.
    std::snprintf(buffer, sizeof buffer,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  p[3], p[2], p[1], p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11],
                  p[12], p[13], p[14], p[15]);
    return buffer;
}

namespace {

// Digits are built most significant first by repeated division, so zero still yields "0"; short
// strings are padded so one digit stands before the point: magnitude 1 with scale 4 gives "00001",
// then "0.0001".
std::string decimalText(bool negative, unsigned __int128 magnitude, int scale)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        if (digits.size() <= std::size_t(scale))
            digits.insert(0, std::size_t(scale) - digits.size() + 1, '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
    }
    // All-zero digits drop the sign, so a negative zero with scale 4 prints "0.0000".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

}   // namespace

std::string currencyText(std::int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Two's complement magnitude, also for the smallest value.
    const std::uint64_t magnitude = negative ? ~std::uint64_t(tenThousandths) + 1
                                             : std::uint64_t(tenThousandths);
    // -123400 gives magnitude 123400, digits "123400" and the point before the last 4: "-12.3400".
    return decimalText(negative, magnitude, 4);
}

std::string numericText(const unsigned char* data, int scale)
{
    unsigned __int128 magnitude = 0;
    for (int word = 3; word >= 0; --word)
        magnitude = magnitude << 32 | le32(data + 1 + 12 - 4 * word);
    // Bit 0x80 of the first byte is the sign; a negative scale counts as zero.
    return decimalText((data[0] & 0x80) != 0, magnitude, scale < 0 ? 0 : scale);
}

double singleToDouble(float value)
{
    char buffer[64];
    // The float's shortest round-trip text, parsed as a double, gives the double nearest that
    // text; if parsing fails, result keeps the float's widened value.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = value;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

}   // namespace jet
