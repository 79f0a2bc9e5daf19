// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The eight content tables as a new content file declares them (the demo
// builder, tests and benchmarks make such files; the program never does).
// The declared types are ones whose SQLite affinity keeps text as text.
inline constexpr const char* kContentSchema =
    "CREATE TABLE PADISAH (KODU INTEGER, ADI VARCHAR(50), BABASI VARCHAR(50), "
    "ANNESI VARCHAR(50), DOGUMU VARCHAR(30), OLUMU VARCHAR(30), SALTANATI VARCHAR(40), "
    "ACIKLAMA LONGTEXT, FOTO LONGBLOB);"
    "CREATE TABLE DONEM (DONEM VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE KRONOLOJI (KRONOLOJI VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE ONEMLIOLAY (OLAY VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE SAVASLAR (SAVAS VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE ANTLASMA (ANLASMA VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE KISILER (KISI VARCHAR(50), ACIKLAMA LONGTEXT);"
    "CREATE TABLE DEVLET (DEVLET VARCHAR(50), ACIKLAMA LONGTEXT);";
