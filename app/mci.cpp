// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mci.h"

namespace mci {

QString Device::errorString(Result code) const
{
    // Only the two codes every device shares get text here; MpegAudioDevice overrides this for its
    // own codes and falls back here.
    switch (code) {
    case ErrDeviceNotOpen: return QStringLiteral("The device is not open");
    case ErrAlreadyOpen: return QStringLiteral("The device is already open");
    default: return QStringLiteral("Unknown error code");
    }
}

QString notifyName(Notify kind)
{
    switch (kind) {
    case Notify::Successful: return QStringLiteral("successful");
    case Notify::Superseded: return QStringLiteral("superseded");
    case Notify::Aborted: return QStringLiteral("aborted");
    case Notify::Failure: return QStringLiteral("failure");
    }
    // Reached only for a value outside the four enumerators, such as a cast integer; gives an
    // empty string.
    return QString();
}

}   // namespace mci
