// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <stdexcept>

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes a new demo database at `path` from the content files in `contentDir`.
// The file is made under a temporary name in the same folder and renamed into
// place when complete; an existing file is replaced only with `overwrite`.
// Raises ContentError or BuildError.
void writeDemoDatabase(const QString& contentDir, const QString& path, bool overwrite);
