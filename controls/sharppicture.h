// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QString>

// Pictures for screens with more than one device pixel per pixel. Beside a
// built-in picture "name.ext" may stand the same picture drawn at twice the
// size, "name@2x.ext".
namespace sharppicture {
// "name@2x.ext" for "name.ext".
QString twiceSizeName(const QString& fileName);
// The picture drawn at twice the size, with a device pixel ratio of 2 (so it
// covers the same pixels as the picture itself), or a null image when there
// is none.
QImage twiceSize(const QString& fileName);
// The picture to show where a pixel has `ratio` device pixels: the one drawn
// at twice the size beside the file when the ratio is above 1 and it exists,
// else `picture` (the file's picture). Nothing is read at a ratio of 1.
QImage forRatio(const QImage& picture, const QString& fileName, qreal ratio);
}
