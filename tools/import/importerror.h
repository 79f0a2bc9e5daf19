// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <stdexcept>
#include <string>

// Every failure of the conversion: one sentence that tells the user what went
// wrong, without the program's name (the caller adds that).
// `precise`: the message says all there is, and what libmdb printed on the
// way adds nothing.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& message, bool precise = false)
        : std::runtime_error(message), precise_(precise)
    {
    }
    bool precise() const { return precise_; }

private:
    bool precise_;
};

// A name or path as messages show it: in single quotes.
inline std::string inQuotes(const std::string& s) { return "'" + s + "'"; }
