// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portrait.h"
#include "portraitcache.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <climits>

namespace {

// The two messages that a refused read is expected to carry. Throughout the tables an empty string
// stands for a successful read, so each expected outcome is compared as one string.
const QString notValid = portrait::notValidText;
const QString readError = portrait::readErrorText;

// Joins the fixtures folder, a string literal fixed at build time, with a path inside the suite.
// For example, "g/pal8.bmp" names a file of the good set, and "ref/pal8.png" names one of its
// references.
QString suite(const QString& path)
{
    return QStringLiteral(KESTUVA_FIXTURES "/bmpsuite/") + path;
}

// Returns all the bytes of a fixture. It stops the run when the file cannot be opened, because an
// empty array is itself a valid input (it reads as no picture) and would otherwise hide a missing
// file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// What reading gives: the error's message, or "" and the image.
QString readOutcome(const QByteArray& bytes, QImage* image = nullptr)
{
    // portrait::read signals refusal by throwing Error. Returning its message lets every table
    // state the expected outcome as plain data.
    try {
        const QImage result = portrait::read(bytes);
        // The image is written only on success, so after a refusal the caller's image stays as it
        // was, a null QImage in every test here.
        if (image)
            *image = result;
        return QString();
    } catch (const Error& e) {
        return e.message();
    }
}

// The largest difference of one colour channel between two pictures; -1 when
// their sizes differ.
int channelDistance(const QImage& a, const QImage& b)
{
    // A size mismatch returns -1. matchesReference demands d >= 0, so a picture of the wrong size
    // never passes, whatever the tolerance.
    if (a.size() != b.size())
        return -1;
    // Both pictures are converted to RGB32 so that indexed, 24-bit, 16-bit and PNG-loaded formats
    // compare as plain words. Only red, green and blue are compared; alpha plays no part.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Keeps the worst channel difference seen so far. For example, pixels (10, 20, 30) and
            // (12, 20, 27) differ by 2, 0 and 3, so worst becomes at least 3.
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return worst;
}

// Matches any of the listed references of the suite within the tolerance.
bool matchesReference(const QImage& image, const QStringList& refs, int tolerance, QString* detail)
{
    // Tries the references in order and stops at the first one within tolerance. For each
    // reference tried, detail gains "name: distance; ", so a failure message shows every distance.
    for (const QString& ref : refs) {
        // Loads the PNG through QImage. A null result means the reference could not be read, which
        // is fatal rather than a failed row.
        const QImage expected(suite(QStringLiteral("ref/") + ref));
        if (expected.isNull())
            qFatal("missing reference %s", qPrintable(ref));
        const int d = channelDistance(image, expected);
        *detail += QStringLiteral("%1: %2; ").arg(ref).arg(d);
        if (d >= 0 && d <= tolerance)
            return true;
    }
    return false;
}

QStringList bmpFiles(const QString& folder)
{
    // Only *.bmp files are listed, sorted by name, so data rows come in a fixed order from run to
    // run.
    return QDir(suite(folder)).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
}

// ---- bitmaps of our own -----------------------------------------------------

void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
// Writes a 32-bit value little-endian, low byte first. For example, 0x12345678 appends 78 56 34
// 12.
void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// Builds a BMP file in memory. The defaults describe a valid 2 x 2 picture at 24 bits,
// uncompressed, with a 40-byte information header, so each test row only sets the fields it is
// about through designated initialisers.
struct Bmp {
    // A value of 12 selects the short layout with 16-bit sides. Any other value writes the 40-byte
    // layout and stores this number as its size field.
    quint32 headerSize = 40;
    qint32 width = 2;
    qint32 height = 2;
    quint16 planes = 1;
    quint16 bitCount = 24;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    QByteArray extra{};   // masks and colour table, as they follow the header
    QByteArray pixels{};
    // Overrides the offset written in the file header without moving the data. The pixels are
    // always placed right after `extra`.
    qint64 offset = -1;   // pixel data offset; -1: right after `extra`

    // Assembles the file header, the information header, `extra` and `pixels`, in that order. The
    // file-size field always counts all four parts, whatever `offset` says.
    QByteArray bytes() const
    {
        QByteArray info;
        put32(info, headerSize);
        if (headerSize == 12) {
            // The sides are cut to 16 bits here. 65535 survives as it is, while a negative height
            // would not keep its sign.
            put16(info, quint16(width));
            put16(info, quint16(height));
            put16(info, planes);
            put16(info, bitCount);
        } else {
            // Casting to quint32 keeps the two's-complement bits, so a height of -2 is stored as
            // 0xfffffffe, the negative value that marks rows stored top-down.
            put32(info, quint32(width));
            put32(info, quint32(height));
            put16(info, planes);
            put16(info, bitCount);
            put32(info, compression);
            // The image-size field is set to the actual number of pixel bytes, even when those
            // bytes are cut short.
            put32(info, quint32(pixels.size()));
            put32(info, 3780);
            put32(info, 3780);
            put32(info, colorsUsed);
            // Apart from colorsUsed, the counted-colour fields are fixed.
            put32(info, 0);
            // Pads with zeros up to headerSize when that is larger than 40, for example 26 zero
            // bytes for 66. When headerSize is smaller, for example 20, qMax gives no padding, so
            // 40 bytes are still written under a size field of 20.
            info.append(QByteArray(qMax<int>(0, int(headerSize) - info.size()), '\0'));
        }
        // The default offset is the 14-byte file header, plus the information header, plus
        // `extra`. For the default Bmp this is 14 + 40 + 0 = 54.
        const qint64 off = offset >= 0 ? offset : 14 + info.size() + extra.size();
        QByteArray b("BM");
        put32(b, quint32(14 + info.size() + extra.size() + pixels.size()));
        put32(b, 0);
        put32(b, quint32(off));
        return b + info + extra + pixels;
    }
};

// 2 x 2 at 24 bits: bottom row blue, red; top row green, white.
QByteArray pixels24()
{
    // Rows are stored bottom-up, and each pixel as blue, green, red. Two pixels take 6 bytes,
    // padded to 8 so that each row is a multiple of 4 bytes, which makes green the top-left pixel.
    return QByteArray::fromHex("ff0000"
                               "0000ff"
                               "0000"   // bottom: blue, red, padding
                               "00ff00"
                               "ffffff"
                               "0000");   // top: green, white, padding
}

// Prefixes an 8-byte portrait header to the BMP: a count, a type, and the length of what follows.
// The ownCases rows expect only count 1, type 0x100 and an exact length to be accepted. `delta`
// shifts the length field by one either way.
QByteArray withPortraitHeader(const QByteArray& bmp, quint16 count = 1, quint16 type = 0x100, qint32 delta = 0)
{
    QByteArray b;
    put16(b, count);
    put16(b, type);
    put32(b, quint32(bmp.size() + delta));
    return b + bmp;
}

// Each entry is stored as blue, green, red, followed by a zero byte when entrySize is 4. Entries
// of 3 bytes suit the 12-byte header layout.
QByteArray palette(std::initializer_list<QRgb> colours, int entrySize = 4)
{
    QByteArray b;
    for (QRgb c : colours) {
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (entrySize == 4)
            b.append('\0');
    }
    return b;
}

// The three masks as 32-bit little-endian words in red, green, blue order. These 12 bytes go in
// `extra`, right after a 40-byte header, for compression 3.
QByteArray masks(quint32 r, quint32 g, quint32 b)
{
    QByteArray m;
    put32(m, r);
    put32(m, g);
    put32(m, b);
    return m;
}

}   // namespace

// Each *_data slot declares columns and rows; QtTest then runs the slot of the same name once per
// row, and that slot fetches the row's values with QFETCH. hugeClaimWithinBound has no data and
// runs once.
class PortraitTest : public QObject {
    Q_OBJECT

private slots:
    void goodSet_data();
    void goodSet();
    void questionableSet_data();
    void questionableSet();
    void badSet_data();
    void badSet();
    void ownCases_data();
    void ownCases();
    void writer_data();
    void writer();
    void readWithin_data();
    void readWithin();
    void reduced_data();
    void reduced();
    void hugeClaimWithinBound();
    void cacheLimits_data();
    void cacheLimits();
};

// Every file of the good set, with its reference. Narrow channels (5 and 6
// bits) are widened by rounding v * 255 / max, which gives the references'
// values exactly.
void PortraitTest::goodSet_data()
{
    // Maps each file of the good set to its reference image. A file missing from this map gets an
    // empty reference from value(), which goodSet rejects. Every row of the good set uses
    // tolerance 0.
    const QHash<QString, QString> refs = {
        {"pal1.bmp", "pal1.png"},
        {"pal1wb.bmp", "pal1.png"},
        {"pal1bg.bmp", "pal1bg.png"},
        {"pal4.bmp", "pal4.png"},
        {"pal4gs.bmp", "pal4gs.png"},
        {"pal4rle.bmp", "pal4.png"},
        {"pal8.bmp", "pal8.png"},
        {"pal8-0.bmp", "pal8.png"},
        {"pal8gs.bmp", "pal8gs.png"},
        {"pal8rle.bmp", "pal8.png"},
        {"pal8w126.bmp", "pal8w126.png"},
        {"pal8w125.bmp", "pal8w125.png"},
        {"pal8w124.bmp", "pal8w124.png"},
        {"pal8topdown.bmp", "pal8.png"},
        {"pal8nonsquare.bmp", "pal8nonsquare-e.png"},
        {"pal8os2.bmp", "pal8.png"},
        {"pal8v4.bmp", "pal8.png"},
        {"pal8v5.bmp", "pal8.png"},
        {"rgb16.bmp", "rgb16.png"},
        {"rgb16bfdef.bmp", "rgb16.png"},
        {"rgb16-565.bmp", "rgb16-565.png"},
        {"rgb16-565pal.bmp", "rgb16-565.png"},
        {"rgb24.bmp", "rgb24.png"},
        {"rgb24pal.bmp", "rgb24.png"},
        {"rgb32.bmp", "rgb24.png"},
        {"rgb32bfdef.bmp", "rgb24.png"},
        {"rgb32bf.bmp", "rgb24.png"},
    };
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<int>("tolerance");
    // The good set is read from the "g" folder. Requiring at least 27 files, as many as the map
    // lists, makes an empty or missing folder fail instead of running no rows.
    const QStringList files = bmpFiles(QStringLiteral("g"));
    QVERIFY(files.size() >= 27);
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << f << refs.value(f) << 0;
}

void PortraitTest::goodSet()
{
    QFETCH(QString, file);
    QFETCH(QString, ref);
    QFETCH(int, tolerance);
    // Catches a file added to the folder without being added to the map in goodSet_data.
    QVERIFY2(!ref.isEmpty(), "a file of the good set without reference");
    QImage image;
    const QString outcome = readOutcome(fileBytes(suite(QStringLiteral("g/") + file)), &image);
    QCOMPARE(outcome, QString());
    QString detail;
    QVERIFY2(matchesReference(image, {ref}, tolerance, &detail), qPrintable(detail));
}

// Unusual files: each is either refused with one of the two messages or read
// as one of its references. Listed: what this reader does with each.
void PortraitTest::questionableSet_data()
{
    // One table entry: the expected outcome as a label, the references a successful read may
    // match, and the allowed channel distance.
    struct Q {
        const char* file;
        const char* outcome;   // "read" or the message
        QStringList refs;
        int tolerance;
    };
    // The only nonzero tolerance is rgb32-111110, at 1. Every other read file must match one of
    // its references exactly.
    const QList<Q> table = {
        {"pal1p1.bmp", "read", {"pal1p1.png"}, 0},
        {"pal2.bmp", "not valid", {}, 0},
        {"pal2color.bmp", "not valid", {}, 0},
        {"pal4rlecut.bmp", "read", {"pal4rlecut-b.png"}, 0},
        {"pal4rletrns.bmp", "read", {"pal4rletrns-b.png"}, 0},
        {"pal8rlecut.bmp", "read", {"pal8rlecut-b.png"}, 0},
        {"pal8rletrns.bmp", "read", {"pal8rletrns-b.png"}, 0},
        {"pal8offs.bmp", "read", {"pal8.png"}, 0},
        {"pal8oversizepal.bmp", "read", {"pal8.png"}, 0},
        {"pal8os2-sz.bmp", "read", {"pal8.png"}, 0},
        {"pal8os2-hs.bmp", "read", {"pal8.png"}, 0},
        {"pal8os2sp.bmp", "read", {"pal8.png"}, 0},
        {"pal8os2v2.bmp", "read", {"pal8.png"}, 0},
        {"pal8os2v2-16.bmp", "not valid", {}, 0},
        {"pal8os2v2-sz.bmp", "read", {"pal8.png"}, 0},
        {"pal8os2v2-40sz.bmp", "read", {"pal8.png"}, 0},
        {"rgb24rle24.bmp", "not valid", {}, 0},
        {"pal1huffmsb.bmp", "not valid", {}, 0},
        {"rgb16faketrns.bmp", "read", {"rgb16.png"}, 0},
        {"rgb16-231.bmp", "read", {"rgb16-231.png"}, 0},
        {"rgb16-3103.bmp", "read", {"rgb16-3103.png"}, 0},
        {"rgba16-4444.bmp", "not valid", {}, 0},
        {"rgba16-5551.bmp", "not valid", {}, 0},
        {"rgba16-1924.bmp", "not valid", {}, 0},
        {"rgb24largepal.bmp", "read", {"rgb24.png"}, 0},
        {"rgb24lprof.bmp", "read", {"rgb24.png"}, 0},
        {"rgb24jpeg.bmp", "not valid", {}, 0},
        {"rgb24png.bmp", "not valid", {}, 0},
        {"rgb32h52.bmp", "not valid", {}, 0},
        {"rgb32-xbgr.bmp", "not valid", {}, 0},
        {"rgb32fakealpha.bmp", "read", {"rgb24.png"}, 0},
        {"rgb32-111110.bmp", "read", {"rgb24.png"}, 1},
        {"rgb32-7187.bmp", "read", {"rgb32-7187.png"}, 0},
        {"rgba32-1.bmp", "not valid", {}, 0},
        {"rgba32-2.bmp", "not valid", {}, 0},
        {"rgba32-1010102.bmp", "not valid", {}, 0},
        {"rgba32-81284.bmp", "not valid", {}, 0},
        {"rgba32-61754.bmp", "not valid", {}, 0},
        {"rgba32abf.bmp", "not valid", {}, 0},
        {"rgba32h56.bmp", "not valid", {}, 0},
        {"rgba64.bmp", "not valid", {}, 0},
    };
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("refs");
    QTest::addColumn<int>("tolerance");
    // ba-bm.bmp sits in another folder and is reached through "../x/" from the q folder that
    // questionableSet prepends. Whatever the table says, it is expected to be refused as not
    // valid.
    const QStringList files = bmpFiles(QStringLiteral("q")) + QStringList{QStringLiteral("../x/ba-bm.bmp")};
    for (const QString& f : files) {
        auto it = std::find_if(table.begin(), table.end(), [&](const Q& q) { return f == q.file; });
        if (f.endsWith(u"ba-bm.bmp"))
            QTest::newRow(qPrintable(f)) << f << notValid << QStringList() << 0;
        else if (it == table.end())
            QTest::newRow(qPrintable(f)) << f << QStringLiteral("unlisted") << QStringList() << 0;
        else
            QTest::newRow(qPrintable(f))
                << f << (QString::fromLatin1(it->outcome) == u"read" ? QString() : notValid) << it->refs
                << it->tolerance;
    }
}

void PortraitTest::questionableSet()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QFETCH(QStringList, refs);
    QFETCH(int, tolerance);
    QImage image;
    // The outcome is compared first. Pixels are checked only when the read succeeded, since image
    // is then filled.
    QCOMPARE(readOutcome(fileBytes(suite(QStringLiteral("q/") + file)), &image), outcome);
    if (outcome.isEmpty()) {
        QString detail;
        QVERIFY2(matchesReference(image, refs, tolerance, &detail), qPrintable(detail));
    }
}

// The bad set: nothing crashes; each file is refused with one of the messages,
// except those whose only fault is one this reader passes over by rule: pixel
// data that end early, size and density fields it does not use, an
// information header of 40 bytes or more, pixel indices past the colour table
// (black), an empty bit-field mask.
void PortraitTest::badSet_data()
{
    // An empty string marks a file that is expected to read despite its fault. Only badpalettesize
    // expects readError; the remaining refusals expect notValid.
    const QHash<QString, QString> outcomes = {
        {"badbitcount.bmp", notValid},
        {"badbitssize.bmp", ""},
        {"baddens1.bmp", ""},
        {"baddens2.bmp", ""},
        {"badfilesize.bmp", ""},
        {"badheadersize.bmp", ""},
        {"badpalettesize.bmp", readError},
        {"badplanes.bmp", notValid},
        {"badrle.bmp", notValid},
        {"badrle4.bmp", notValid},
        {"badrle4bis.bmp", notValid},
        {"badrle4ter.bmp", notValid},
        {"badrlebis.bmp", notValid},
        {"badrleter.bmp", notValid},
        {"badwidth.bmp", notValid},
        {"pal8badindex.bmp", ""},
        {"reallybig.bmp", notValid},
        {"rgb16-880.bmp", ""},
        {"rletopdown.bmp", notValid},
        {"shortfile.bmp", ""},
    };
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");
    // Files missing from the map expect "unlisted", so the row fails until the file is entered.
    for (const QString& f : bmpFiles(QStringLiteral("b")))
        QTest::newRow(qPrintable(f)) << f << outcomes.value(f, QStringLiteral("unlisted"));
}

void PortraitTest::badSet()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QImage image;
    QCOMPARE(readOutcome(fileBytes(suite(QStringLiteral("b/") + file)), &image), outcome);
    // Every bad file that reads is expected to come out 127 x 64.
    if (outcome.isEmpty())
        QCOMPARE(image.size(), QSize(127, 64));
    // For these three files the pixels are also checked. rgb16-880 is compared with its own
    // reference, while badbitssize and shortfile are compared with pal1.
    if (file == u"rgb16-880.bmp" || file == u"badbitssize.bmp" || file == u"shortfile.bmp") {
        QString detail;
        const QString ref = file == u"rgb16-880.bmp" ? QStringLiteral("rgb16-880.png") : QStringLiteral("pal1.png");
        if (file == u"shortfile.bmp") {
            // The rows stored are right; the rows missing stay black.
            const QImage expected = QImage(suite(QStringLiteral("ref/pal1.png"))).convertToFormat(QImage::Format_RGB32);
            // Integer division: (273 - 62) / 16 = 211 / 16 = 13 whole rows. Because rows are
            // stored bottom-up, these are image rows 51 to 63, the band compared below from y = 64
            // - 13.
            const int stored = (273 - 62) / 16;   // whole rows of 16 bytes, bottom-up
            QCOMPARE(channelDistance(image.copy(0, 64 - stored, 127, stored),
                                     expected.copy(0, 64 - stored, 127, stored)),
                     0);
            // The top row (y = 0) lies outside the stored rows and is expected to stay black.
            QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        } else {
            // badbitssize and rgb16-880 may differ from their reference by up to 4 per channel.
            QVERIFY2(matchesReference(image, {ref}, 4, &detail), qPrintable(detail));
        }
    }
}

// Our own bitmaps, built here, at the edges of the rules.
void PortraitTest::ownCases_data()
{
    // The size and top-left colour are checked only for rows whose read succeeds.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("topLeft");

    const QRgb green = qRgb(0, 255, 0);
    // The default Bmp with pixels24(): 14 + 40 + 8 + 8 = 70 bytes, a valid 2 x 2 picture whose
    // top-left pixel is green.
    const QByteArray plain = Bmp{.pixels = pixels24()}.bytes();
    // Refused rows leave size and tl at their defaults, which ownCases never checks.
    auto row = [](const char* name, const QByteArray& b, const QString& outcome, QSize size = {}, QRgb tl = 0) {
        QTest::newRow(name) << b << outcome << size << tl;
    };

    // Empty bytes are no error: the result is a null image of size 0 x 0, and ownCases skips the
    // format and pixel checks for it.
    row("empty value: no portrait", QByteArray(), "", QSize(0, 0), 0);
    row("plain BMP", plain, "", QSize(2, 2), green);
    row("portrait header", withPortraitHeader(plain), "", QSize(2, 2), green);
    // With the length field one byte more or less than the bytes that follow, the whole input is
    // refused, not read up to the claimed length.
    row("portrait header, length one more", withPortraitHeader(plain, 1, 0x100, 1), notValid);
    row("portrait header, length one less", withPortraitHeader(plain, 1, 0x100, -1), notValid);
    row("portrait header, count 2", withPortraitHeader(plain, 2), notValid);
    row("portrait header, type 0x0101", withPortraitHeader(plain, 1, 0x101), notValid);
    // The eight header bytes alone, with nothing after them, fail as readError rather than
    // notValid.
    row("portrait header and nothing after it", withPortraitHeader(QByteArray()), readError);
    // Bytes of other picture formats, long enough to be looked at, are refused as not valid. The
    // three bytes below fail as readError instead.
    row("JPEG bytes", QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffdb"), notValid);
    row("GIF bytes", QByteArray("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00", 16), notValid);
    row("PNG bytes", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"), notValid);
    row("3 bytes", QByteArray("GIF"), readError);
    // Thirteen bytes stop short of the 14-byte file header and give readError. Thirty bytes end
    // inside the information header and give notValid.
    row("file header cut", plain.left(13), readError);
    row("information header cut", plain.left(30), notValid);
    // The size field says 20 although 40 header bytes follow (see the padding in bytes()), and the
    // read is refused.
    row("header size 20", Bmp{.headerSize = 20, .pixels = pixels24()}.bytes(), notValid);
    // A 66-byte header, the 40 known bytes plus 26 zeros, is read normally.
    row("header size 66", Bmp{.headerSize = 66, .pixels = pixels24()}.bytes(), "", QSize(2, 2), green);
    row("header size 4000000000", Bmp{.headerSize = 4000000000u, .pixels = pixels24()}.bytes(), notValid);
    row("planes 0", Bmp{.planes = 0, .pixels = pixels24()}.bytes(), notValid);
    row("planes 2", Bmp{.planes = 2, .pixels = pixels24()}.bytes(), notValid);
    row("2 bits per pixel", Bmp{.bitCount = 2, .pixels = pixels24()}.bytes(), notValid);
    row("64 bits per pixel", Bmp{.bitCount = 64, .pixels = pixels24()}.bytes(), notValid);
    row("0 bits per pixel", Bmp{.bitCount = 0, .pixels = pixels24()}.bytes(), notValid);
    row("compression 4", Bmp{.compression = 4, .pixels = pixels24()}.bytes(), notValid);
    row("bit fields at 24 bits", Bmp{.compression = 3, .extra = masks(0xff0000, 0xff00, 0xff), .pixels = pixels24()}.bytes(), notValid);
    // The header is 108 bytes long, and the 68 bytes past the first 40 are zeros from the padding
    // in bytes(). With compression 3 this is expected to be refused.
    row("bit fields in a 108-byte header",
        Bmp{.headerSize = 108, .bitCount = 32, .compression = 3, .pixels = QByteArray(16, '\xff')}.bytes(), notValid);
    // Seven of the twelve mask bytes and no pixel data: readError.
    row("bit fields, masks cut",
        Bmp{.bitCount = 16, .compression = 3, .extra = masks(0xf800, 0x7e0, 0x1f).left(7)}.bytes(), readError);
    // Every pixel is 0xffff, so each 5- or 6-bit channel is at its maximum and widens to 255,
    // giving white.
    row("bit fields 5-6-5, white",
        Bmp{.bitCount = 16, .compression = 3, .extra = masks(0xf800, 0x7e0, 0x1f), .pixels = QByteArray(8, '\xff')}.bytes(),
        "", QSize(2, 2), qRgb(255, 255, 255));
    // The top row's first pixel is the bytes 00 00 ff 00, read as 0x00ff0000, which is exactly the
    // green mask. That gives green 255 and the other channels 0.
    row("bit fields at 32 bits, colours in the high bytes",
        Bmp{.bitCount = 32, .compression = 3, .extra = masks(0xff000000, 0xff0000, 0xff00), .pixels = QByteArray::fromHex("00000000000000000000ff000000ff00")}.bytes(),
        "", QSize(2, 2), qRgb(0, 255, 0));
    // The top row's pixels are 0x03e0, all five green bits of the default 5-5-5 layout set, so the
    // top-left pixel is pure green.
    row("16 bits, default 5-5-5",
        Bmp{.bitCount = 16, .pixels = QByteArray::fromHex("00000000e003e003")}.bytes(), "", QSize(2, 2), green);
    // colorsUsed promises 2 entries but only 1 follows, and no pixel data follow at all:
    // readError.
    row("colour table cut",
        Bmp{.bitCount = 8, .colorsUsed = 2, .extra = palette({green})}.bytes(), readError);
    row("colour table claims 4294967295 entries",
        Bmp{.bitCount = 8, .colorsUsed = 0xffffffffu, .extra = palette({green}), .pixels = QByteArray(8, '\0')}.bytes(),
        readError);
    // With colorsUsed 0, 8 bits expects 256 entries. Only 2 entries and 8 pixel bytes follow,
    // short of 1024 bytes, so this is readError.
    row("8 bits, 256 entries by default, cut",
        Bmp{.bitCount = 8, .extra = palette({green, green}), .pixels = QByteArray(8, '\0')}.bytes(), readError);
    // Every index is 7 while the table has one entry. Out-of-table indices read as black instead
    // of being refused.
    row("8 bits, index past the colour table: black",
        Bmp{.bitCount = 8, .colorsUsed = 1, .extra = palette({green}), .pixels = QByteArray(8, '\x07')}.bytes(),
        "", QSize(2, 2), qRgb(0, 0, 0));
    // Each row is one byte of 1-bit indices, padded to 4 bytes. The top row's 0x80 sets the first
    // pixel's bit, index 1 of the 3-byte table, which is green.
    row("12-byte header, 3-byte palette",
        Bmp{.headerSize = 12, .bitCount = 1, .extra = palette({qRgb(1, 2, 3), green}, 3), .pixels = QByteArray::fromHex("0000000080000000")}.bytes(),
        "", QSize(2, 2), green);
    // Cutting 8 bytes from the 70 removes the last stored row, which is the top one, so the
    // top-left pixel stays black and no error is raised.
    row("pixel data cut: not reported", plain.left(plain.size() - 8), "", QSize(2, 2), qRgb(0, 0, 0));
    // 54 bytes are just the two headers: a 2 x 2 picture, all black.
    row("no pixel data at all", plain.left(54), "", QSize(2, 2), qRgb(0, 0, 0));
    // An offset past the end leaves the picture black. An offset inside the headers still gives
    // the stored picture, with green at the top left.
    row("pixel offset past the end", Bmp{.pixels = pixels24(), .offset = 100000}.bytes(), "", QSize(2, 2), qRgb(0, 0, 0));
    row("pixel offset back inside the headers", Bmp{.pixels = pixels24(), .offset = 20}.bytes(), "", QSize(2, 2), green);
    // With a negative height, the first stored row is the top one, so blue becomes the top-left
    // pixel.
    row("top-down", Bmp{.height = -2, .pixels = pixels24()}.bytes(), "", QSize(2, 2), qRgb(0, 0, 255));
    // Refused from the header alone. 30000 x 30000 is 900,000,000 pixels, and 40000 is a single
    // side too long, with no pixel data given in either case.
    row("100000 x 100000", Bmp{.width = 100000, .height = 100000, .pixels = pixels24()}.bytes(), notValid);
    row("30000 x 30000 (beyond the pixel limit)", Bmp{.width = 30000, .height = 30000}.bytes(), notValid);
    row("40000 x 1 (beyond the side limit)", Bmp{.width = 40000, .height = 1}.bytes(), notValid);
    row("width 0", Bmp{.width = 0, .pixels = pixels24()}.bytes(), notValid);
    row("width -2", Bmp{.width = -2, .pixels = pixels24()}.bytes(), notValid);
    row("height 0", Bmp{.height = 0, .pixels = pixels24()}.bytes(), notValid);
    // INT_MIN has no positive counterpart in qint32, and such a height is refused rather than read
    // as top-down.
    row("height INT_MIN", Bmp{.height = INT_MIN, .pixels = pixels24()}.bytes(), notValid);
    // The short header's largest sides, 65535 x 65535, are refused too.
    row("12-byte header, 65535 x 65535", Bmp{.headerSize = 12, .width = 65535, .height = 65535}.bytes(), notValid);

    // A two-entry table: index 0 black, index 1 green.
    const QByteArray pal2 = palette({qRgb(0, 0, 0), green});
    // A run of 2 of index 0 fills the bottom row, 00 00 ends the line, a run of 2 of index 1 fills
    // the top row with green, and 00 01 ends the picture.
    row("RLE8", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0200"
                                                                                                                   "0000"
                                                                                                                   "0201"
                                                                                                                   "0001")}
                    .bytes(),
        "", QSize(2, 2), green);
    // 00 00 skips the bottom row. 00 02 then gives a literal of two indices, 0 and 1, so the top
    // row is black then green.
    row("RLE8 literal run", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0000"
                                                                                                                               "00020001"
                                                                                                                               "0001")}
                                .bytes(),
        "", QSize(2, 2), qRgb(0, 0, 0));
    // Data that stop without the end marker are accepted. The unwritten top row stays black.
    row("RLE8 without end marker", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0201")}.bytes(),
        "", QSize(2, 2), qRgb(0, 0, 0));
    // A literal of 2 whose index bytes are missing is not an error; the top row stays black.
    row("RLE8 literal run cut", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0000"
                                                                                                                                   "0002")}
                                    .bytes(),
        "", QSize(2, 2), qRgb(0, 0, 0));
    // A run or literal longer than the 2-pixel row is refused. It is not cut at the edge.
    row("RLE8 run past the right edge", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0301"
                                                                                                                                           "0001")}
                                            .bytes(),
        notValid);
    row("RLE8 literal past the right edge", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0003010101"
                                                                                                                                               "0001")}
                                                .bytes(),
        notValid);
    // 00 02 is a move by 0 columns and 5 rows, past the second row, and is refused.
    row("RLE8 jump past the top", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("00020005"
                                                                                                                                     "0001")}
                                      .bytes(),
        notValid);
    // Two end-of-line codes leave the two rows behind. The run that follows then lands past the
    // top and is refused.
    row("RLE8 row past the top", Bmp{.bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0000"
                                                                                                                                    "0000"
                                                                                                                                    "0101"
                                                                                                                                    "0001")}
                                     .bytes(),
        notValid);
    // Run-length data with a top-down height are refused, and so is compression 1 at 4 bits.
    row("RLE8 top-down", Bmp{.height = -2, .bitCount = 8, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0001")}.bytes(), notValid);
    row("RLE8 at 4 bits", Bmp{.bitCount = 4, .compression = 1, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0001")}.bytes(), notValid);
    // In RLE4, after skipping the bottom row, a run of 2 from the byte 0x10 alternates index 1 and
    // index 0, so the top row is green then black.
    row("RLE4", Bmp{.bitCount = 4, .compression = 2, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0000"
                                                                                                                   "0210"
                                                                                                                   "0001")}
                    .bytes(),
        "", QSize(2, 2), green);
    // A 4-bit literal of 3 pixels on a row 2 wide is refused.
    row("RLE4 literal past the right edge", Bmp{.bitCount = 4, .compression = 2, .colorsUsed = 2, .extra = pal2, .pixels = QByteArray::fromHex("0000"
                                                                                                                                               "00031010"
                                                                                                                                               "0001")}
                                                .bytes(),
        notValid);
}

void PortraitTest::ownCases()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    QFETCH(QSize, size);
    QFETCH(QRgb, topLeft);
    QImage image;
    QCOMPARE(readOutcome(bytes, &image), outcome);
    // A refused read leaves nothing more to check.
    if (!outcome.isEmpty())
        return;
    QCOMPARE(image.size(), size);
    // The only null image comes from the empty input. Every other successful read must come out as
    // RGB32.
    if (!image.isNull()) {
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // Comparing as QColor makes a failure print readable colours rather than raw numbers.
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(topLeft));
    }
}

// What is written is a plain BMP, read back as the same picture.
void PortraitTest::writer_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("tolerance");   // Qt widens 5 and 6 bits by repeating them, we by rounding

    // Channels vary with the position, for example (100, 200, 175) at x = 2, y = 2, so that a row
    // swap or column swap changes the distance.
    QImage rgb(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            rgb.setPixel(x, y, qRgb(x * 50, y * 100, 255 - x * 40));
    QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
    // One fully transparent pixel. channelDistance ignores alpha, so this row passes if the
    // colours read back unchanged.
    argb.setPixel(0, 0, qRgba(10, 20, 30, 0));
    // Nine pixels need 9 bits per row, which rounds up to a 4-byte row. The set pixel at x = 8
    // falls in the row's second byte.
    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    mono.fill(0);
    mono.setPixel(8, 0, 1);
    mono.setPixel(3, 1, 1);
    QImage indexed(3, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(9, 9, 9)});
    for (int i = 0; i < 9; ++i)
        indexed.setPixel(i % 3, i / 3, uint(i % 3));

    // Columns: the expected bit count, compression (3 means bit fields), palette entries, and the
    // allowed channel distance after reading back.
    QTest::newRow("32 bits") << rgb << 32 << 0 << 0 << 0;
    QTest::newRow("32 bits with alpha") << argb << 32 << 0 << 0 << 0;
    QTest::newRow("24 bits") << rgb.convertToFormat(QImage::Format_RGB888) << 24 << 0 << 0 << 0;
    // RGB16 is expected as 16 bits with 5-6-5 masks, while RGB555 is expected as plain 16 bits
    // with the default 5-5-5 layout. Both allow a distance of 1.
    QTest::newRow("16 bits 5-6-5: bit fields") << rgb.convertToFormat(QImage::Format_RGB16) << 16 << 3 << 0 << 1;
    QTest::newRow("16 bits 5-5-5") << rgb.convertToFormat(QImage::Format_RGB555) << 16 << 0 << 0 << 1;
    QTest::newRow("1 bit") << mono << 1 << 0 << 2 << 0;
    QTest::newRow("1 bit, LSB first") << mono.convertToFormat(QImage::Format_MonoLSB) << 1 << 0 << 2 << 0;
    QTest::newRow("8 bits indexed") << indexed << 8 << 0 << 3 << 0;
    // A format without its own case, here 64-bit RGBA, is expected to be written at 32 bits.
    QTest::newRow("other formats as 32 bits") << rgb.convertToFormat(QImage::Format_RGBA64) << 32 << 0 << 0 << 0;
}

void PortraitTest::writer()
{
    QFETCH(QImage, image);
    QFETCH(int, bitCount);
    QFETCH(int, compression);
    QFETCH(int, colours);
    QFETCH(int, tolerance);

    const QByteArray bmp = portrait::write(image);
    const auto* p = reinterpret_cast<const uchar*>(bmp.constData());
    QVERIFY(bmp.startsWith("BM"));
    // The writer produces a plain BMP with no portrait header in front of it.
    QVERIFY(!portrait::hasPortraitHeader(bmp));
    // With bit fields, three 4-byte masks follow the 40-byte header.
    const int masks = compression == 3 ? 12 : 0;
    // Bits per row rounded up to whole 32-bit words. For example, width 9 at 1 bit gives (9 + 31)
    // / 32 = 1 word, that is 4 bytes, and width 5 at 24 bits gives (120 + 31) / 32 = 4 words, 16
    // bytes.
    const qint64 stride = ((qint64(image.width()) * bitCount + 31) / 32) * 4;
    // The standard BMP field offsets: 2 file size, 10 pixel offset, 14 header size, 18 width, 22
    // height, 26 planes, 28 bits per pixel, 30 compression, 46 colours used.
    QCOMPARE(qFromLittleEndian<quint32>(p + 2), quint32(bmp.size()));
    QCOMPARE(qFromLittleEndian<quint32>(p + 10), quint32(14 + 40 + masks + colours * 4));
    QCOMPARE(qFromLittleEndian<quint32>(p + 14), 40u);
    QCOMPARE(qFromLittleEndian<qint32>(p + 18), image.width());
    QCOMPARE(qFromLittleEndian<qint32>(p + 22), image.height());   // bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(p + 26), quint16(1));
    QCOMPARE(int(qFromLittleEndian<quint16>(p + 28)), bitCount);
    QCOMPARE(int(qFromLittleEndian<quint32>(p + 30)), compression);
    QCOMPARE(int(qFromLittleEndian<quint32>(p + 46)), colours);
    // The file holds exactly the headers, masks, palette and padded rows, with no bytes to spare.
    QCOMPARE(qint64(bmp.size()), 14 + 40 + masks + colours * 4 + stride * image.height());
    if (compression == 3) {
        // The masks are the 5-6-5 layout, red in the top five bits.
        QCOMPARE(qFromLittleEndian<quint32>(p + 54), 0xf800u);
        QCOMPARE(qFromLittleEndian<quint32>(p + 58), 0x07e0u);
        QCOMPARE(qFromLittleEndian<quint32>(p + 62), 0x001fu);
    }
    // Reading the written bytes must give the same picture within the row's tolerance.
    const int distance = channelDistance(portrait::read(bmp), image);
    QVERIFY2(distance >= 0 && distance <= tolerance, qPrintable(QString::number(distance)));
    // An empty image writes empty bytes, which in turn read as no picture.
    QCOMPARE(portrait::write(QImage()), QByteArray());
}

// Reading within a bound gives what reading gives, errors included; a picture
// larger than the bound comes reduced, decoded row by row exactly as the whole
// picture reduced afterwards.
void PortraitTest::readWithin_data()
{
    // Every file of all three sets, good, questionable and bad, together with the pictures built
    // below.
    QTest::addColumn<QByteArray>("bytes");
    for (const QString& set : {QStringLiteral("g"), QStringLiteral("q"), QStringLiteral("b")})
        for (const QString& f : bmpFiles(set))
            QTest::newRow(qPrintable(set + u'/' + f)) << fileBytes(suite(set + u'/' + f));

    // 300 x 200 at 24 bits: a gradient, bottom-up and top-down; its pixel
    // data cut after 50 rows; and the same picture run-length coded at 8 bits.
    QImage gradient(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    // Drops the 54 bytes of file header and 40-byte header that write() puts in front. That leaves
    // bottom-up rows of 300 x 3 = 900 bytes, already a multiple of 4, so no padding is added.
    const QByteArray pixels = portrait::write(gradient.convertToFormat(QImage::Format_RGB888)).mid(54);
    // A 24-bit Bmp of the given sides holding the given pixel bytes.
    auto sized = [](qint32 width, qint32 height, const QByteArray& pixels) {
        Bmp b;
        b.width = width;
        b.height = height;
        b.pixels = pixels;
        return b;
    };
    QTest::newRow("300 x 200, 24 bits") << sized(300, 200, pixels).bytes();
    // The same bytes with a negative height read as the picture flipped. Only the whole read and
    // the bounded read are compared, so the flip does not matter.
    QTest::newRow("300 x 200, 24 bits, top-down") << sized(300, -200, pixels).bytes();
    // 900 x 50 bytes: the bottom 50 rows are stored, and the rest read as black.
    QTest::newRow("300 x 200, 24 bits, 50 rows stored") << sized(300, 200, pixels.left(900 * 50)).bytes();
    QByteArray rle;
    // Each row is three runs of 100 pixels whose index cycles with x + y, followed by an
    // end-of-line code. The end-of-picture code 00 01 is appended after the last row.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; x += 100)
            rle.append(char(100)).append(char((x + y) % 4));
        rle.append('\0').append('\0');
    }
    Bmp rle8 = sized(300, 200, rle + QByteArray::fromHex("0001"));
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.colorsUsed = 4;
    rle8.extra = palette({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)});
    QTest::newRow("300 x 200, RLE8") << rle8.bytes();
}

void PortraitTest::readWithin()
{
    QFETCH(QByteArray, bytes);
    QImage whole;
    const QString outcome = readOutcome(bytes, &whole);
    // Bounds well away from the picture's size, and at, one below and one above it.
    QList<QSize> bounds{QSize(1000, 1000), QSize(50, 20), QSize(1000, 20), QSize(0, 0)};
    // Bounds taken from the picture's own size are added only when it was read, since a null image
    // has no size to go by.
    if (!whole.isNull())
        bounds << whole.size() << whole.size() - QSize(1, 0) << whole.size() - QSize(0, 1)
               << whole.size() + QSize(1, 1);
    for (const QSize bound : std::as_const(bounds)) {
        QImage kept;
        try {
            // readWithin must throw exactly when read does, and with the same message.
            kept = portrait::readWithin(bytes, bound);
            QCOMPARE(QString(), outcome);
        } catch (const Error& e) {
            QCOMPARE(e.message(), outcome);
            continue;
        }
        // The bounded picture must have the size fitted gives and come out in RGB32.
        QCOMPARE(kept.size(), portrait::fitted(whole.size(), bound));
        QCOMPARE(kept.format(), QImage::Format_RGB32);
        // Reading within a bound must equal reading the whole picture and then reducing it, pixel
        // for pixel.
        QCOMPARE(kept, portrait::reduced(whole, bound));
    }
}

// Each pixel of a reduced picture is the mean of the block it stands for; a
// picture that fits is returned as it is.
void PortraitTest::reduced_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QImage>("expected");

    // Builds a picture from pixels listed row by row. For example, n = 5 in a 4-wide picture sets
    // (1, 1).
    auto image = [](int w, int h, QImage::Format format, const QList<QRgb>& pixels) {
        QImage i(w, h, format);
        for (int n = 0; n < w * h; ++n)
            i.setPixel(n % w, n / w, pixels[n]);
        return i;
    };
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), grey = qRgb(100, 100, 100);
    const auto rgb = QImage::Format_RGB32;
    // Each output pixel averages a 2 x 2 block of one colour, so the colours stay as they are.
    QTest::newRow("halves")
        << image(4, 2, rgb, {red, red, blue, blue, red, red, blue, blue}) << QSize(2, 1)
        << image(2, 1, rgb, {red, blue});
    // Five columns into two blocks, of 3 and of 2. The mean of 0, 30 and 60 is 30, and the mean of
    // 90 and 120 is 105.
    QTest::newRow("uneven blocks: 3 columns and 2")
        << image(5, 1, rgb, {qRgb(0, 0, 0), qRgb(30, 0, 0), qRgb(60, 0, 0), qRgb(90, 0, 0), qRgb(120, 0, 0)})
        << QSize(2, 1) << image(2, 1, rgb, {qRgb(30, 0, 0), qRgb(105, 0, 0)});
    // The width of 2 fits within 10 and stays. The height of 4 halves to 2, averaging rows in
    // pairs: red-blue twice, then grey twice.
    QTest::newRow("only the side that is longer")
        << image(2, 4, rgb, {red, blue, red, blue, grey, grey, grey, grey}) << QSize(10, 2)
        << image(2, 2, rgb, {red, blue, grey, grey});
    // A picture that already fits comes back unchanged, in its own format.
    QTest::newRow("fits: as it is")
        << image(2, 2, QImage::Format_RGB888, {red, blue, grey, red}) << QSize(2, 2)
        << image(2, 2, QImage::Format_RGB888, {red, blue, grey, red});
    // An indexed picture is reduced into RGB32.
    QTest::newRow("indexed")
        << image(4, 1, QImage::Format_RGB32, {red, red, blue, blue}).convertToFormat(QImage::Format_Indexed8)
        << QSize(2, 1) << image(2, 1, rgb, {red, blue});
    // Premultiplied, the pixels are (255, 255, 255, 255) and (0, 0, 0, 0). Their mean is 127.5 for
    // each channel, expected as 128, so the transparent pixel's red adds nothing.
    QTest::newRow("alpha: premultiplied mean")
        << image(2, 1, QImage::Format_ARGB32, {qRgba(255, 255, 255, 255), qRgba(255, 0, 0, 0)}) << QSize(1, 1)
        << image(1, 1, QImage::Format_ARGB32_Premultiplied, {qRgba(128, 128, 128, 128)});
}

// 102 bytes claiming 8192 x 8192 pixels at 24 bits, 16 of them stored (white,
// at the bottom left): kept at the bound, the stored pixels showing.
void PortraitTest::hugeClaimWithinBound()
{
    Bmp claim;
    claim.width = 8192;
    claim.height = 8192;
    // One row at 24 bits would be 8192 x 3 bytes. The 48 bytes stored cover only 16 pixels at the
    // left of the bottom row, and 14 + 40 + 48 = 102.
    claim.pixels = QByteArray(48, '\xff');
    const QByteArray huge = claim.bytes();
    QCOMPARE(huge.size(), 102);
    // Each output pixel stands for a block about 8192 / 146 ≈ 56 pixels on a side. The bottom-left
    // block holds the 16 white pixels among roughly 3136, so its red is small but must be above
    // zero, while its neighbour and the top row stay black.
    const QImage kept = portrait::readWithin(huge, QSize(146, 146));
    QCOMPARE(kept.size(), QSize(146, 146));
    QVERIFY(qRed(kept.pixel(0, 145)) > 0);
    QCOMPARE(kept.pixel(1, 145), qRgb(0, 0, 0));
    QCOMPARE(kept.pixel(0, 0), qRgb(0, 0, 0));
}

void PortraitTest::reduced()
{
    QFETCH(QImage, picture);
    QFETCH(QSize, bound);
    QFETCH(QImage, expected);
    const QImage result = portrait::reduced(picture, bound);
    // The format is checked as well as the pixels, which is what separates RGB32, RGB888 and the
    // premultiplied result.
    QCOMPARE(result.format(), expected.format());
    QCOMPARE(result, expected);
}

// The cache keeps the values asked for last, up to its number of entries and
// its bytes, both taken at the limit, one below it and one above; the value
// asked for last stays even when it alone is over the byte limit.
void PortraitTest::cacheLimits_data()
{
    // With -1 the entry limit is set to 100, so only the byte limit can drop entries.
    QTest::addColumn<int>("entries");      // limit; -1: the byte limit alone counts
    QTest::addColumn<int>("bytesSlack");   // the byte limit minus what three pictures take
    QTest::addColumn<int>("kept");         // how many of the three values stay

    QTest::newRow("three entries allowed") << 3 << 1000 << 3;
    QTest::newRow("two entries allowed") << 2 << 1000 << 2;
    QTest::newRow("four entries allowed") << 4 << 1000 << 3;
    QTest::newRow("bytes: exactly three") << -1 << 0 << 3;
    QTest::newRow("bytes: one short of three") << -1 << -1 << 2;
    QTest::newRow("bytes: one over three") << -1 << 1 << 3;
    // The byte limit is below a single picture, yet the newest entry stays.
    QTest::newRow("bytes: less than one picture") << -1 << -1000000 << 1;
}

void PortraitTest::cacheLimits()
{
    QFETCH(int, entries);
    QFETCH(int, bytesSlack);
    QFETCH(int, kept);
    // Three pictures of the same size, so that each takes the same bytes.
    QList<QByteArray> values;
    for (int i = 0; i < 3; ++i) {
        // Same size and format for each, so each cached entry holds the same number of bytes. The
        // red of each, 0, 60 or 120, shows which value came back.
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(qRgb(i * 60, 0, 0));
        values.append(portrait::write(picture));
    }
    PortraitCache cache;
    const QSize bound(146, 146);
    // One read measures what a single entry holds. After clear() the reads counter carries on: 1
    // read here plus 3 below gives the 4 checked next.
    cache.picture(values[0], bound);
    const qint64 one = cache.heldBytes();
    cache.clear();
    // The byte limit is three entries' worth plus the row's slack. For example, a slack of -1
    // leaves room for only two.
    cache.setLimits(entries < 0 ? 100 : entries, 3 * one + bytesSlack);
    for (const QByteArray& v : values)
        cache.picture(v, bound);
    QCOMPARE(cache.reads(), 4);
    QCOMPARE(cache.heldBytes(), kept * one);
    // The newest are kept: asking for them reads nothing; the ones dropped are read again.
    for (int i = 2; i >= 3 - kept; --i)
        QCOMPARE(cache.picture(values[i], bound).pixel(0, 0), qRgb(i * 60, 0, 0));
    QCOMPARE(cache.reads(), 4);
    if (kept < 3) {
        // values[0] was dropped when fewer than three are kept, so asking for it reads again, and
        // the count becomes 5.
        cache.picture(values[0], bound);
        QCOMPARE(cache.reads(), 5);
    }
}

// Entry point of the test binary, running the slots of PortraitTest.
KESTUVA_TEST_MAIN(PortraitTest)
#include "tst_portrait.moc"
