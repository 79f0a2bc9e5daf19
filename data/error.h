// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <source_location>

// The program's one error type: a kind name (EDatabaseError, EAbort, ...) and a
// message. Errors are raised, never returned; they are caught where events are
// dispatched and shown in the standard error box.
class Error : public std::exception {
public:
    Error(QString kind, QString message,
          std::source_location where = std::source_location::current());

    const QString& kind() const { return kind_; }
    const QString& message() const { return message_; }
    // A stable identification of the place that raised the error.
    quint32 site() const { return site_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString kind_;
    QString message_;
    quint32 site_;
    QByteArray what_;
};

namespace ErrorKind {
inline const QString Abort = QStringLiteral("EAbort");
inline const QString Database = QStringLiteral("EDatabaseError");
inline const QString Ole = QStringLiteral("EOleException");
inline const QString MciDevice = QStringLiteral("EMCIDeviceError");
inline const QString InvalidGraphic = QStringLiteral("EInvalidGraphic");
inline const QString ReadError = QStringLiteral("EReadError");
inline const QString Generic = QStringLiteral("Exception");
}

// Where errors go that are reported rather than raised (the data module while
// it loads, a control whose write into a field fails). The application installs
// the standard error box here; without a handler the error is dropped.
using ErrorHandler = std::function<void(const Error&)>;
// Installs a handler and returns the one it replaces.
ErrorHandler setErrorHandler(ErrorHandler handler);
void reportError(const Error& error);

// Standard error box text: the message with "." appended when it is not empty
// and its last character sorts after ".".
QString withFullStop(const QString& message);
