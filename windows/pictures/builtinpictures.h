// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QStringView>

// The pictures the windows show from the start, decoded when the program is
// built (the table is written by picturetable from the files in assets/):
// showing them costs no decoder and no decoding at start.
struct BuiltInPicture {
    const char* name;   // the file name in assets/
    int width, height;
    bool alpha;              // ARGB, otherwise RGB with an opaque alpha
    const quint32* pixels;   // width * height words, row by row
};
extern const BuiltInPicture kBuiltInPictures[];
extern const int kBuiltInPictureCount;

// The picture of that file name over the table's pixels (no copy is made
// until it is changed); a null image for a name not in the table.
QImage builtInPicture(QStringView name);
