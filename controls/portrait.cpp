// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portrait.h"

#include "error.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace portrait {

namespace {

// Sizes in bytes of the BMP file header, the core info header and the 40-byte info header.
constexpr qint64 fileHeaderSize = 14;
constexpr quint32 coreHeaderSize = 12;
constexpr quint32 infoHeaderSize = 40;

// The compression codes of the info header; any other is refused.
enum Compression : quint32 { Rgb = 0,
                             Rle8 = 1,
                             Rle4 = 2,
                             BitFields = 3 };

// Both throw and never return: notValid for a malformed picture, readError for one whose headers
// or tables are cut short.
[[noreturn]] void notValid() { throw Error(ErrorKind::InvalidGraphic, notValidText); }
[[noreturn]] void readError() { throw Error(ErrorKind::ReadError, readErrorText); }

// A bounds-checked view of the bitmap's bytes.
class Bytes {
public:
    Bytes(const uchar* data, qint64 size) : data_(data), size_(size) {}
    qint64 size() const { return size_; }
    // Written as count <= size - at so that at + count cannot overflow; e.g. with 10 bytes, has(8,
    // 2) holds and has(8, 3) does not. The readers below check nothing, so every read needs has
    // first.
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= size_ && count <= size_ - at; }
    uchar u8(qint64 at) const { return data_[at]; }
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(data_ + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(data_ + at); }
    qint32 i32(qint64 at) const { return qFromLittleEndian<qint32>(data_ + at); }
    const uchar* at(qint64 at) const { return data_ + at; }

private:
    const uchar* data_;
    qint64 size_;
};

// One bit-field channel: where its bits sit and how to widen them to 8 bits.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint64 max = 0;   // the channel's largest value; 0 for an empty mask

    // E.g. mask 0x7c00: shift 10, width 5, max 31.
    explicit Channel(quint32 m = 0) : mask(m)
    {
        if (!mask)
            return;
        shift = std::countr_zero(mask);
        const int width = 32 - std::countl_zero(mask) - shift;
        max = (quint64(1) << width) - 1;
    }
    int value(quint32 pixel) const
    {
        if (!max)
            return 0;
        const quint64 v = (pixel & mask) >> shift;
        // Widened with rounding: 31 of 31 gives 255, and 16 of 31 gives (4080 + 15) / 31 = 132.
        return int((v * 255 + max / 2) / max);
    }
};

struct Header {
    quint32 size = 0;
    qint64 width = 0;
    qint64 height = 0;   // rows; the sign is in topDown
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = Rgb;
    quint32 colorsUsed = 0;
};

Header readInfoHeader(const Bytes& b, qint64 at)
{
    Header h;
    if (!b.has(at, 4))
        notValid();
    h.size = b.u32(at);
    // Size 12 is the core header, 40 or more an info header whose fields are read from its first
    // 40 bytes; 13 to 39 are refused.
    if (h.size != coreHeaderSize && h.size < infoHeaderSize)
        notValid();
    // The whole header, however long, must be present.
    if (!b.has(at, h.size))
        notValid();
    int planes = 0;
    if (h.size == coreHeaderSize) {
        // The core header stores unsigned 16-bit sides and has no compression or colour count.
        h.width = b.u16(at + 4);
        h.height = b.u16(at + 6);
        planes = b.u16(at + 8);
        h.bitCount = b.u16(at + 10);
    } else {
        h.width = b.i32(at + 4);
        h.height = b.i32(at + 8);
        planes = b.u16(at + 12);
        h.bitCount = b.u16(at + 14);
        h.compression = b.u32(at + 16);
        h.colorsUsed = b.u32(at + 32);
    }
    if (planes != 1)
        notValid();
    // A negative height marks rows stored top-down; qint64 keeps the negation of the smallest
    // qint32 in range.
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: notValid();
    }
    switch (h.compression) {
    case Rgb: break;
    case Rle8:
        // Run-length pictures must match their bit count and be stored bottom-up.
        if (h.bitCount != 8 || h.topDown) notValid();
        break;
    case Rle4:
        if (h.bitCount != 4 || h.topDown) notValid();
        break;
    case BitFields:
        // Bit fields only for 16 and 32 bits, and only after a header of exactly 40 bytes, which
        // is where layout reads the three masks.
        if ((h.bitCount != 16 && h.bitCount != 32) || h.size != infoHeaderSize)
            notValid();
        break;
    default: notValid();
    }
    // The product is taken in qint64, so two large sides cannot overflow before maxPixels is
    // checked.
    if (h.width <= 0 || h.height <= 0 || h.width > maxSide || h.height > maxSide
        || h.width * h.height > maxPixels)
        notValid();
    return h;
}

// Where the decoder puts the picture's rows.
class Rows {
public:
    virtual ~Rows() = default;
    // The pixels of row y (0 at the top), for the decoder to write into;
    // those it does not write stay black. A row is asked for again and again
    // while the decoder writes it, and is left for good once it asks for the
    // next one.
    virtual QRgb* line(int y) = 0;
};

// The picture whole, at its own size.
class WholeRows final : public Rows {
public:
    explicit WholeRows(QImage& image) : image_(image) {}
    // Rows go straight into the image's own scan lines.
    QRgb* line(int y) override { return reinterpret_cast<QRgb*>(image_.scanLine(y)); }

private:
    QImage& image_;
};

// Averages a picture into a smaller one, row by row in any order. Each pixel
// of the result stands for a block of source pixels: the columns x with
// x * width / sourceWidth equal to its column, the rows likewise; it gets
// their mean, channel by channel (premultiplied alpha included). Pixels never
// added count as transparent black.
class Reducer {
public:
    // E.g. 5 source columns into 2: column_ is 0, 0, 0, 1, 1 and the spans are 3 and 2. With a
    // target no larger than the source, as fitted gives, every span is at least 1.
    Reducer(QSize source, QSize target)
        : source_(source), target_(target), column_(size_t(source.width())),
          columnSpan_(size_t(target.width())), rowSpan_(size_t(target.height())),
          sums_(size_t(target.width()) * size_t(target.height()) * 4)
    {
        for (int x = 0; x < source.width(); ++x) {
            column_[size_t(x)] = int(qint64(x) * target.width() / source.width());
            ++columnSpan_[size_t(column_[size_t(x)])];
        }
        for (int y = 0; y < source.height(); ++y)
            ++rowSpan_[size_t(targetRow(y))];
    }

    // Adds source row y: sourceWidth premultiplied pixels.
    void add(int y, const QRgb* line)
    {
        // The source row's sums go into the result row it maps to, each column into its result
        // column.
        quint64* row = sums_.data() + size_t(targetRow(y)) * size_t(target_.width()) * 4;
        for (int x = 0; x < source_.width(); ++x) {
            const QRgb p = line[x];
            quint64* s = row + size_t(column_[size_t(x)]) * 4;
            s[0] += qRed(p);
            s[1] += qGreen(p);
            s[2] += qBlue(p);
            s[3] += qAlpha(p);
        }
    }

    // Format_RGB32 (alpha ignored) or Format_ARGB32_Premultiplied.
    QImage result(QImage::Format format) const
    {
        QImage image(target_, format);
        // A null image, one that could not be made, is refused like a bad picture.
        if (image.isNull())
            notValid();
        const bool opaque = format == QImage::Format_RGB32;
        const quint64* s = sums_.data();
        for (int y = 0; y < target_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < target_.width(); ++x, s += 4) {
                const quint64 span = quint64(columnSpan_[size_t(x)]) * quint64(rowSpan_[size_t(y)]);
                // Rounded mean, capped at 255: a sum of 1000 over a span of 6 gives (1000 + 3) / 6
                // = 167.
                auto mean = [span](quint64 sum) { return int(std::min<quint64>(255, (sum + span / 2) / span)); };
                line[x] = opaque ? qRgb(mean(s[0]), mean(s[1]), mean(s[2]))
                                 : qRgba(mean(s[0]), mean(s[1]), mean(s[2]), mean(s[3]));
            }
        }
        return image;
    }

private:
    // The same mapping as for columns: source row y goes to y * targetHeight / sourceHeight.
    int targetRow(int y) const { return int(qint64(y) * target_.height() / source_.height()); }

    QSize source_;
    QSize target_;
    std::vector<int> column_;       // the result column of each source column
    std::vector<int> columnSpan_;   // source columns per result column
    std::vector<int> rowSpan_;      // source rows per result row
    std::vector<quint64> sums_;     // red, green, blue, alpha per result pixel
};

// The picture averaged into a smaller one as it is decoded: one row of the
// source at a time, never the whole picture.
class ReducedRows final : public Rows {
public:
    ReducedRows(QSize source, QSize target) : reducer_(source, target), buffer_(size_t(source.width())) {}

    QRgb* line(int y) override
    {
        // A new row: the finished one is added to the reducer and the buffer starts black again,
        // since unwritten pixels must stay black.
        if (y != current_) {
            flush();
            std::fill(buffer_.begin(), buffer_.end(), qRgb(0, 0, 0));
            current_ = y;
        }
        return buffer_.data();
    }

    QImage result()
    {
        // The last row is still in the buffer and must be added first.
        flush();
        return reducer_.result(QImage::Format_RGB32);
    }

private:
    void flush()
    {
        // current_ of -1 marks an empty buffer, so a second flush adds nothing.
        if (current_ >= 0)
            reducer_.add(current_, buffer_.data());
        current_ = -1;
    }

    Reducer reducer_;
    std::vector<QRgb> buffer_;
    int current_ = -1;
};

class Decoder {
public:
    // Holds references only: the bytes, header, rows and palette must outlive the decoder.
    Decoder(const Bytes& b, const Header& h, Rows& rows, const QList<QRgb>& palette)
        : b_(b), h_(h), rows_(rows), palette_(palette) {}

    void setChannels(quint32 r, quint32 g, quint32 bl)
    {
        red_ = Channel(r);
        green_ = Channel(g);
        blue_ = Channel(bl);
    }

    void uncompressed(qint64 at)
    {
        // Each row is padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, stored in
        // 32 bytes.
        const qint64 stride = ((h_.width * h_.bitCount + 31) / 32) * 4;
        for (qint64 row = 0; row < h_.height; ++row) {
            const qint64 start = at + row * stride;
            if (start >= b_.size())
                return;   // the pixel data end early: the rest stays black
            const qint64 bytes = std::min(stride, b_.size() - start);
            // A cut-short row gives only the pixels it holds whole: 20 bytes of 24-bit pixels give
            // 6.
            const qint64 pixels = std::min(h_.width, bytes * 8 / h_.bitCount);
            QRgb* line = scanLine(row);
            const uchar* p = b_.at(start);
            for (qint64 x = 0; x < pixels; ++x)
                line[x] = pixel(p, x);
        }
    }

    // Run-length coded rows, bottom-up. A run or a jump that leaves the bitmap
    // is refused; a stream that ends early leaves the rest black.
    void runLength(qint64 at)
    {
        const bool four = h_.compression == Rle4;
        qint64 x = 0;
        // row counts from the bottom for these bottom-up pictures; scanLine turns it into y.
        qint64 row = 0;
        qint64 p = at;
        // Every code takes two bytes; the loop ends when fewer remain, leaving the rest black.
        while (b_.has(p, 2)) {
            const int count = b_.u8(p);
            const int code = b_.u8(p + 1);
            p += 2;
            if (count > 0) {
                place(x, row, count);
                QRgb* line = scanLine(row);
                for (int i = 0; i < count; ++i) {
                    // In a 4-bit run the two indices of code alternate, high nibble first: count 3
                    // with code 0x12 gives 1, 2, 1.
                    const int index = four ? ((i & 1) ? code & 0x0f : code >> 4) : code;
                    line[x + i] = colour(index);
                }
                x += count;
            } else if (code == 0) {   // end of line
                x = 0;
                ++row;
            } else if (code == 1) {   // end of bitmap
                return;
            } else if (code == 2) {   // jump right and up
                // A cut-short jump ends decoding like a stream that ends.
                if (!b_.has(p, 2))
                    return;
                x += b_.u8(p);
                row += b_.u8(p + 1);
                p += 2;
                // A jump may land exactly on the right edge or just past the last row; any pixel
                // placed from there is refused by place.
                if (x > h_.width || row > h_.height)
                    notValid();
            } else {   // literal pixels
                // A 4-bit literal packs two pixels a byte, e.g. 5 pixels in 3 bytes.
                const int bytes = four ? (code + 1) / 2 : code;
                place(x, row, code);
                // A literal cut short writes the pixels that are stored, e.g. 4 of 6 when 4 bytes
                // of 8-bit data are left, and then stops.
                const qint64 stored = b_.has(p, bytes) ? code : (b_.size() - p) * (four ? 2 : 1);
                const qint64 have = std::min<qint64>(code, stored);
                QRgb* line = scanLine(row);
                for (qint64 i = 0; i < have; ++i) {
                    const int byte = b_.u8(p + (four ? i / 2 : i));
                    const int index = four ? ((i & 1) ? byte & 0x0f : byte >> 4) : byte;
                    line[x + i] = colour(index);
                }
                if (have < code)
                    return;
                x += code;
                // Literal data are padded to an even byte count: 3 bytes advance p by 4.
                p += bytes + (bytes & 1);
            }
        }
    }

private:
    void place(qint64 x, qint64 row, qint64 count) const
    {
        // Refuses a run that would pass the right edge or start below the last row.
        if (row >= h_.height || x + count > h_.width)
            notValid();
    }

    QRgb* scanLine(qint64 row) const
    {
        // Bottom-up pictures store row 0 at the bottom: with 100 rows it is y 99.
        const qint64 y = h_.topDown ? row : h_.height - 1 - row;
        return rows_.line(int(y));
    }

    QRgb colour(int index) const
    {
        // Indices past the colour table show black.
        return index < palette_.size() ? palette_[index] : qRgb(0, 0, 0);
    }

    QRgb pixel(const uchar* p, qint64 x) const
    {
        switch (h_.bitCount) {
        // 1-bit pixels are taken high bit first, so x 9 is bit 6 of byte 1; 4-bit ones take the
        // high nibble for even x.
        case 1: return colour((p[x / 8] >> (7 - x % 8)) & 1);
        case 4: return colour((p[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0f);
        case 8: return colour(p[x]);
        case 16: {
            const quint32 v = qFromLittleEndian<quint16>(p + x * 2);
            return qRgb(red_.value(v), green_.value(v), blue_.value(v));
        }
        // 24-bit pixels are stored blue, green, red.
        case 24: return qRgb(p[x * 3 + 2], p[x * 3 + 1], p[x * 3]);
        // Only 32 bits reach here, as readInfoHeader allows no other count.
        default: {
            const quint32 v = qFromLittleEndian<quint32>(p + x * 4);
            return qRgb(red_.value(v), green_.value(v), blue_.value(v));
        }
        }
    }

    const Bytes& b_;
    const Header& h_;
    Rows& rows_;
    const QList<QRgb>& palette_;
    Channel red_, green_, blue_;
};

}   // namespace

bool hasPortraitHeader(const QByteArray& value)
{
    if (value.size() < 8)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(value.constData());
    // An optional 8-byte prefix: two fixed 16-bit values and a 32-bit count of the bytes after it,
    // e.g. 992 for a 1000-byte value.
    return qFromLittleEndian<quint16>(p) == 1 && qFromLittleEndian<quint16>(p + 2) == 0x0100
        && qint64(qFromLittleEndian<qint32>(p + 4)) == qint64(value.size()) - 8;
}

namespace {

// A bitmap's headers, masks and colour table, checked, and where its pixel
// data start.
struct Layout {
    // b views the caller's bytes, which must outlive the layout.
    Bytes b;
    Header h;
    quint32 masks[3];
    QList<QRgb> palette;
    qint64 pixels = 0;

    QSize size() const { return QSize(int(h.width), int(h.height)); }
};

Layout layout(const QByteArray& value)
{
    // The prefix, when present, is skipped; all offsets below count from the BMP's own start.
    const qint64 skip = hasPortraitHeader(value) ? 8 : 0;
    const Bytes b(reinterpret_cast<const uchar*>(value.constData()) + skip, value.size() - skip);

    // Too short for a file header is a read error, not an invalid picture.
    if (!b.has(0, fileHeaderSize))
        readError();
    if (b.u8(0) != 'B' || b.u8(1) != 'M')
        notValid();
    // Bytes 10 to 13 of the file header give where the pixel data start.
    const qint64 pixelOffset = b.u32(10);
    const Header h = readInfoHeader(b, fileHeaderSize);
    qint64 at = fileHeaderSize + h.size;

    // Masks used without bit fields: 5 bits each for 16-bit pixels, one byte each for 32-bit ones.
    quint32 masks[3] = {0x7c00, 0x03e0, 0x001f};
    if (h.bitCount == 32) {
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
    }
    // The three masks follow the 40-byte header.
    if (h.compression == BitFields) {
        if (!b.has(at, 12))
            readError();
        for (int i = 0; i < 3; ++i)
            masks[i] = b.u32(at + 4 * i);
        at += 12;
    }
    const qint64 headersEnd = at;

    const bool core = h.size == coreHeaderSize;
    qint64 entries = h.colorsUsed;
    // A core header always has a full table; otherwise a count of 0 means 2 to the bit count
    // entries for up to 8 bits and none above.
    if (core || entries == 0)
        entries = h.bitCount <= 8 ? qint64(1) << h.bitCount : 0;
    const int entrySize = core ? 3 : 4;
    // The whole table must be present; core entries take 3 bytes, info ones 4.
    if (!b.has(at, entries * entrySize))
        readError();
    QList<QRgb> palette;
    if (h.bitCount <= 8) {
        // At most 2 to the bit count entries are kept; e.g. an 8-bit picture listing 300 keeps
        // 256, and the rest are skipped.
        const qint64 used = std::min<qint64>(entries, qint64(1) << h.bitCount);
        palette.reserve(used);
        for (qint64 i = 0; i < used; ++i) {
            const qint64 e = at + i * entrySize;
            // Entries store blue, green, red.
            palette.append(qRgb(b.u8(e + 2), b.u8(e + 1), b.u8(e)));
        }
    }
    at += entries * entrySize;

    // The pixel data stand where the file header says, unless that points
    // back into the headers.
    if (pixelOffset >= headersEnd)
        at = pixelOffset;
    return Layout{b, h, {masks[0], masks[1], masks[2]}, palette, at};
}

void decode(const Layout& l, Rows& rows)
{
    Decoder decoder(l.b, l.h, rows, l.palette);
    decoder.setChannels(l.masks[0], l.masks[1], l.masks[2]);
    // Uncompressed and bit-field pictures share one path; the channels only matter for 16 and 32
    // bits.
    if (l.h.compression == Rle8 || l.h.compression == Rle4)
        decoder.runLength(l.pixels);
    else
        decoder.uncompressed(l.pixels);
}

QImage decodeWhole(const Layout& l)
{
    QImage image(l.size(), QImage::Format_RGB32);
    if (image.isNull())
        notValid();
    // Black first, as the decoder leaves unwritten pixels untouched.
    image.fill(qRgb(0, 0, 0));
    WholeRows rows(image);
    decode(l, rows);
    return image;
}

}   // namespace

QImage read(const QByteArray& value)
{
    // An empty value is no picture, not an error.
    if (value.isEmpty())
        return {};
    return decodeWhole(layout(value));
}

QSize fitted(QSize size, QSize bound)
{
    // Each side is capped on its own, and a bound below 1 counts as 1: 400 by 300 within 100 by
    // 100 gives 100 by 100.
    return QSize(std::min(size.width(), std::max(1, bound.width())),
                 std::min(size.height(), std::max(1, bound.height())));
}

QImage readWithin(const QByteArray& value, QSize bound)
{
    if (value.isEmpty())
        return {};
    const Layout l = layout(value);
    const QSize target = fitted(l.size(), bound);
    // When no reduction is needed the picture is decoded whole; otherwise it is averaged row by
    // row as it is decoded.
    if (target == l.size())
        return decodeWhole(l);
    ReducedRows rows(l.size(), target);
    decode(l, rows);
    return rows.result();
}

QImage reduced(const QImage& picture, QSize bound)
{
    // A null picture, or one already within the bound, is returned as it is.
    if (picture.isNull())
        return picture;
    const QSize target = fitted(picture.size(), bound);
    if (target == picture.size())
        return picture;
    const bool alpha = picture.hasAlphaChannel();
    // With alpha, premultiplied pixels make transparent ones weigh less in each colour mean.
    const QImage::Format format = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    Reducer reducer(picture.size(), target);
    // A picture already in that format is read straight from its scan lines.
    if (picture.format() == format) {
        for (int y = 0; y < picture.height(); ++y)
            reducer.add(y, reinterpret_cast<const QRgb*>(picture.constScanLine(y)));
    } else {
        // Converted a band of rows at a time, so that a picture of another
        // format is never copied whole.
        constexpr int band = 64;
        // E.g. a picture 150 rows high is converted as bands of 64, 64 and 22 rows.
        for (int top = 0; top < picture.height(); top += band) {
            const QImage rows = picture.copy(0, top, picture.width(), std::min(band, picture.height() - top))
                                    .convertToFormat(format);
            for (int y = 0; y < rows.height(); ++y)
                reducer.add(top + y, reinterpret_cast<const QRgb*>(rows.constScanLine(y)));
        }
    }
    return reducer.result(format);
}

namespace {

void put16(QByteArray& out, quint16 v)
{
    // Little-endian, as every field of the BMP is stored.
    uchar b[2];
    qToLittleEndian(v, b);
    out.append(reinterpret_cast<const char*>(b), 2);
}

void put32(QByteArray& out, quint32 v)
{
    uchar b[4];
    qToLittleEndian(v, b);
    out.append(reinterpret_cast<const char*>(b), 4);
}

}   // namespace

QByteArray write(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage image = picture;
    int bitCount = 32;
    quint32 compression = Rgb;
    // RGB16 is written with bit fields, RGB555 as plain 16-bit, MonoLSB turned to high-bit-first
    // Mono; every other format becomes 32-bit RGB32.
    switch (image.format()) {
    case QImage::Format_Mono: bitCount = 1; break;
    case QImage::Format_MonoLSB:
        image = image.convertToFormat(QImage::Format_Mono);
        bitCount = 1;
        break;
    case QImage::Format_Indexed8: bitCount = 8; break;
    case QImage::Format_RGB16:
        bitCount = 16;
        compression = BitFields;
        break;
    case QImage::Format_RGB555: bitCount = 16; break;
    case QImage::Format_RGB888: bitCount = 24; break;
    default: image = image.convertToFormat(QImage::Format_RGB32); break;
    }

    // An indexed picture without a colour table is written as 32-bit instead.
    if (bitCount <= 8 && image.colorTable().isEmpty()) {
        image = image.convertToFormat(QImage::Format_RGB32);
        bitCount = 32;
    }
    const QList<QRgb> table = bitCount <= 8 ? image.colorTable() : QList<QRgb>();
    const qint64 width = image.width();
    const qint64 height = image.height();
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    const qint64 masksSize = compression == BitFields ? 12 : 0;
    // E.g. 8 bits with 256 colours: 14 + 40 + 1024 = 1078.
    const qint64 offset = fileHeaderSize + infoHeaderSize + masksSize + qint64(table.size()) * 4;
    const qint64 imageSize = stride * height;

    QByteArray out;
    out.reserve(offset + imageSize);
    out.append("BM", 2);
    // The file's total size, then two zero fields, then the pixel offset.
    put32(out, quint32(offset + imageSize));
    put16(out, 0);
    put16(out, 0);
    put32(out, quint32(offset));

    put32(out, infoHeaderSize);
    put32(out, quint32(width));
    // A positive height: rows are stored bottom-up, so the loop below writes the last row first.
    put32(out, quint32(height));
    put16(out, 1);
    put16(out, quint16(bitCount));
    put32(out, compression);
    put32(out, quint32(imageSize));
    put32(out, quint32(std::max(0, image.dotsPerMeterX())));
    put32(out, quint32(std::max(0, image.dotsPerMeterY())));
    // The colour count is the size of the table written; the last field is 0.
    put32(out, quint32(table.size()));
    put32(out, 0);

    if (compression == BitFields) {
        // The 5-6-5 masks of RGB16.
        put32(out, 0xf800);
        put32(out, 0x07e0);
        put32(out, 0x001f);
    }
    for (QRgb c : table) {
        // Table entries are blue, green, red and a zero byte.
        const char e[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        out.append(e, 4);
    }

    QByteArray row(stride, '\0');
    for (qint64 y = height - 1; y >= 0; --y) {
        // Zeroed for each row, so padding bytes are always 0.
        row.fill('\0');
        const uchar* src = image.constScanLine(int(y));
        auto* dst = reinterpret_cast<uchar*>(row.data());
        switch (bitCount) {
        case 1:
            // 1- and 8-bit rows are copied as they are; Mono rows are already high bit first.
            std::memcpy(dst, src, size_t((width + 7) / 8));
            break;
        case 8:
            std::memcpy(dst, src, size_t(width));
            break;
        case 16: {
            const auto* s = reinterpret_cast<const quint16*>(src);
            for (qint64 x = 0; x < width; ++x)
                qToLittleEndian<quint16>(s[x], dst + x * 2);
            break;
        }
        case 24:
            for (qint64 x = 0; x < width; ++x) {
                dst[x * 3] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3];
            }
            break;
        default: {
            const auto* s = reinterpret_cast<const QRgb*>(src);
            for (qint64 x = 0; x < width; ++x) {
                // 32-bit rows store blue, green, red and a zero byte; alpha is dropped.
                dst[x * 4] = uchar(qBlue(s[x]));
                dst[x * 4 + 1] = uchar(qGreen(s[x]));
                dst[x * 4 + 2] = uchar(qRed(s[x]));
                dst[x * 4 + 3] = 0;
            }
            break;
        }
        }
        out.append(row);
    }
    return out;
}

}
