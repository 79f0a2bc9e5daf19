// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "error.h"

#include <utility>

namespace {
ErrorHandler& handlerSlot()
{
    static ErrorHandler handler;
    return handler;
}

quint32 siteHash(const std::source_location& where)
{
    // FNV-1a over "file:line": the same raise site gives the same value in
    // every run and every build of the same source.
    quint32 h = 2166136261u;
    auto mix = [&h](const char* s) {
        for (; *s; ++s) {
            h ^= static_cast<unsigned char>(*s);
            h *= 16777619u;
        }
    };
    const char* file = where.file_name();
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    mix(file);
    mix(":");
    mix(std::to_string(where.line()).c_str());
    return h;
}
}

Error::Error(QString kind, QString message, std::source_location where)
    : kind_(std::move(kind)), message_(std::move(message)), site_(siteHash(where)),
      what_(message_.toUtf8())
{
}

ErrorHandler setErrorHandler(ErrorHandler handler) { return std::exchange(handlerSlot(), std::move(handler)); }

void reportError(const Error& error)
{
    if (error.kind() == ErrorKind::Abort)
        return;
    if (auto& handler = handlerSlot())
        handler(error);
}

QString withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
