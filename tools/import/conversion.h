// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The copying itself: every table of a Jet file, row by row, into the new
// SQLite file.

#include "jetsource.h"
#include "sqlitetarget.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the copying reports as it goes; every step does nothing unless overridden.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    virtual void tableStarted(std::size_t /*index*/, std::size_t /*count*/,
                              const jet::TableInfo& /*table*/) {}
    virtual void rowsCopied(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    virtual void tableDone(std::uint64_t /*rows*/, std::size_t /*columns*/) {}
    // Something read that the user should know of, though it stops nothing.
    virtual void note(const std::string& /*sentence*/) {}
};

// Creates every table of `source` in `target` and copies its rows, in the
// order the file gives them. Returns what SqliteTarget::finish is to find.
// Raises ImportError on the first thing that cannot be read or written.
std::vector<SqliteTarget::Expected> copyTables(jet::Source& source, SqliteTarget& target,
                                               CopyProgress& progress);
