// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "error.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <optional>

// The pictures that portrait boxes show, shared by every box: boxes showing
// the same FOTO value at the same size read it once. A value is known by its
// bytes, compared whole; a value that cannot be read is kept with its error,
// which is raised again for every box that asks. Holds the values asked for
// last, bounded by their number and by bytes (values and pictures together);
// the one asked for last always stays. For the GUI thread only.
class PortraitCache {
public:
    static PortraitCache& shared();

    // What a box whose inner area is `bound` device pixels shows for the
    // value (portrait::readWithin). Raises the value's reading error.
    QImage picture(const QByteArray& value, QSize bound);

    void setLimits(int entries, qint64 bytes);
    void clear();
    // How many values have been read (decoded) here so far.
    int reads() const { return reads_; }
    // What the kept values and pictures take, as the byte limit counts it.
    qint64 heldBytes() const { return bytes_; }

private:
    struct Entry {
        QByteArray value;
        size_t hash = 0;
        QSize bound;
        QImage picture;
        std::optional<Error> error;
        qint64 cost = 0;
    };
    void trim();

    QList<Entry> entries_;   // the most recently used first
    int maxEntries_ = 8;
    qint64 maxBytes_ = qint64(8) << 20;
    qint64 bytes_ = 0;
    int reads_ = 0;
};
