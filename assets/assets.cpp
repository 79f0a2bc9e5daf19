// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The pictures themselves are compiled in as Qt resources (see CMakeLists.txt).
