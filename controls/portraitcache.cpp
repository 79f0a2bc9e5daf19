// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portraitcache.h"

#include "portrait.h"

#include <QHash>

#include <algorithm>

PortraitCache& PortraitCache::shared()
{
    static PortraitCache cache;
    return cache;
}

QImage PortraitCache::picture(const QByteArray& value, QSize bound)
{
    if (value.isEmpty())
        return {};
    // The hash is worked out once per call and compared before the bytes, so most mismatching
    // entries are skipped cheaply; the whole values are still compared, so two values with the
    // same hash never share a picture.
    const size_t hash = qHash(value);
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.hash != hash || e.bound != bound || e.value != value)
            continue;
        // Moving the hit to the front keeps the list in most-recent-first order, which is what
        // lets trim() drop from the back.
        entries_.move(i, 0);
        const Entry& hit = entries_.first();
        if (hit.error)
            throw *hit.error;
        return hit.picture;
    }

    Entry entry{value, hash, bound, {}, std::nullopt, 0};
    ++reads_;
    try {
        entry.picture = portrait::readWithin(value, bound);
    } catch (const Error& e) {
        entry.error = e;
    }
    // An entry holding an error has a null picture, whose sizeInBytes() is 0, so it costs only the
    // struct and the value.
    entry.cost = qint64(sizeof(Entry)) + value.size() + entry.picture.sizeInBytes();
    bytes_ += entry.cost;
    entries_.prepend(entry);
    // Trimming after prepending means the new entry at index 0 is never dropped, because trim()
    // stops at one entry.
    trim();
    if (entry.error)
        throw *entry.error;
    return entry.picture;
}

void PortraitCache::setLimits(int entries, qint64 bytes)
{
    maxEntries_ = std::max(1, entries);
    maxBytes_ = bytes;
    trim();
}

void PortraitCache::clear()
{
    entries_.clear();
    bytes_ = 0;
}

void PortraitCache::trim()
{
    while (entries_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
        bytes_ -= entries_.last().cost;
        entries_.removeLast();
    }
}
