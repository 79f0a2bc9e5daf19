// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sharppicture.h"

#include <QFileInfo>

namespace sharppicture {

QString twiceSizeName(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName() + QStringLiteral("@2x");
    const QString name = info.suffix().isEmpty() ? base : base + u'.' + info.suffix();
    const QString folder = fileName.left(fileName.size() - info.fileName().size());
    return folder + name;
}

QImage twiceSize(const QString& fileName)
{
    QImage image(twiceSizeName(fileName));
    if (!image.isNull())
        image.setDevicePixelRatio(2);
    return image;
}

QImage forRatio(const QImage& picture, const QString& fileName, qreal ratio)
{
    // At a ratio of 1 or below, no file is read.
    if (ratio > 1) {
        const QImage sharp = twiceSize(fileName);
        if (!sharp.isNull())
            return sharp;
    }
    return picture;
}

}
