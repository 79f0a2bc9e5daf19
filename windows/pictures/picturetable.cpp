// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Decodes pictures when the program is built and writes them out as a C++
// table of their pixels, so that the program shows them without decoding
// anything (nor loading a decoder) at start.
//
//   picturetable OUTPUT.cpp PICTURE...
//
// Each picture becomes an entry named by its file name; its pixels are kept
// as 32-bit ARGB words (the alpha opaque when it has no transparency), rows
// without padding; as words, they are right for the byte order of the
// machine that compiles the table.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp PICTURE...\n", argv[0]);
        return 2;
    }
    QByteArray out = "// Written by picturetable from the pictures it names; not to be edited.\n"
                     "#include \"builtinpictures.h\"\n\n"
                     "namespace {\n";
    QByteArray entries;
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        QImage image(path);
        if (image.isNull()) {
            std::fprintf(stderr, "picturetable: cannot read %s\n", argv[i]);
            return 1;
        }
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QByteArray symbol = "pixels" + QByteArray::number(i - 2);
        out += "const quint32 " + symbol + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (x % 8 == 0)
                    out += "\n";
                out += "0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + "u,";
            }
        }
        out += "\n};\n";
        entries += QStringLiteral("    {\"%1\", %2, %3, %4, %5},\n")
                       .arg(QFileInfo(path).fileName())
                       .arg(image.width())
                       .arg(image.height())
                       .arg(image.hasAlphaChannel() ? "true" : "false")
                       .arg(QString::fromLatin1(symbol))
                       .toUtf8();
    }
    out += "} // namespace\n\n"
           "const BuiltInPicture kBuiltInPictures[] = {\n"
        + entries + "};\n"
                    "const int kBuiltInPictureCount = "
        + QByteArray::number(argc - 2) + ";\n";
    QSaveFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "picturetable: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
