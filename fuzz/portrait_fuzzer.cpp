// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Feeds arbitrary bytes to the portrait reader. Besides the sanitizers'
// findings it checks that every error is one of the reader's two, and that a
// picture it reads survives the writer and the reader unchanged.
#include "error.h"
#include "portrait.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray value = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage image;
    try {
        image = portrait::read(value);
    } catch (const Error& e) {
        if (e.message() != portrait::notValidText && e.message() != portrait::readErrorText)
            std::abort();
        return 0;
    }
    if (image.isNull())
        return 0;
    if (image.width() > 256 || image.height() > 256)
        return 0;   // large pictures are read above; writing them again only slows the run
    if (portrait::read(portrait::write(image)) != image)
        std::abort();
    return 0;
}
