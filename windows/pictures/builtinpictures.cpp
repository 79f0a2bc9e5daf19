// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "builtinpictures.h"

QImage builtInPicture(QStringView name)
{
    for (int i = 0; i < kBuiltInPictureCount; ++i) {
        const BuiltInPicture& p = kBuiltInPictures[i];
        // Linear search by whole name; with a repeated name only the first entry is found. Rows
        // are width × 4 bytes, as picturetable writes them.
        if (name == QLatin1StringView(p.name))
            return QImage(reinterpret_cast<const uchar*>(p.pixels), p.width, p.height, qsizetype(p.width) * 4,
                          p.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    return {};
}
