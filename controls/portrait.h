// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The portraits of the FOTO column: a Windows bitmap file image (BMP), possibly
// preceded by an 8-byte portrait header (count 1, type 0x0100, length of the
// rest). Reading is safe on any bytes: every read is checked against the
// value's length, sizes are computed in 64 bits and bounded before anything is
// allocated.
namespace portrait {

inline const QString notValidText = QStringLiteral("Bitmap image is not valid");
inline const QString readErrorText = QStringLiteral("Stream read error");

// The largest bitmap the reader turns into an image: each side at most
// maxSide pixels and no more than maxPixels pixels in all (256 MB as 32-bit
// pixels). Larger headers are refused as not valid before any allocation.
inline constexpr qint64 maxSide = 32768;
inline constexpr qint64 maxPixels = qint64(1) << 26;

// Whether the value starts with a portrait header: at least 8 bytes, count 1,
// type 256 and a length equal to the value's length minus 8.
bool hasPortraitHeader(const QByteArray& value);

// The picture of a FOTO value as a 32-bit image (Format_RGB32); a null image
// for an empty value. Raises Error (EInvalidGraphic, "Bitmap image is not
// valid") for a value that is not a bitmap of the accepted kinds, and Error
// (EReadError, "Stream read error") for one that ends inside its file header,
// its bit-field masks or its colour table. Pixel data that end early are not
// an error: the pixels not stored stay black.
QImage read(const QByteArray& value);

// The size a picture of `size` takes within `bound`: each side shrunk to the
// bound's where it is longer (a bound's side under 1 counts as 1).
QSize fitted(QSize size, QSize bound);

// The picture of a FOTO value as a box of `bound` pixels keeps it: exactly as
// read() gives it when it fits within the bound, otherwise reduced to
// fitted(size, bound), each pixel the mean of the pixels it stands for. The
// same errors as read(); the whole picture is never held in memory, so a small
// value claiming a huge picture costs no more than the reduced one.
QImage readWithin(const QByteArray& value, QSize bound);

// The picture itself when it fits within the bound, otherwise reduced to
// fitted(size, bound) as readWithin() reduces: Format_RGB32, or
// Format_ARGB32_Premultiplied for a picture with an alpha channel.
QImage reduced(const QImage& picture, QSize bound);

// A plain BMP file image of the picture, without portrait header: 14-byte file
// header, 40-byte information header, the three bit-field masks for 5-6-5
// pictures, the colour table of indexed pictures, then the rows bottom-up.
// 1-bit and 8-bit indexed, 16-bit, 24-bit pictures keep their depth; all others
// are stored as 32 bits per pixel. An empty value for a null image.
QByteArray write(const QImage& image);

}
