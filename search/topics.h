// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The eight content tables as search shows them: the table, its name column,
// the shared cursor that shows it and the topic's caption (the main window's
// button). The order is the order of the results within a tier.
struct SearchTopic {
    const char* table;
    const char* nameColumn;
    const char* cursor;
    const char* caption;
};

inline constexpr SearchTopic kSearchTopics[] = {
    {"PADISAH", "ADI", "padisaht", "Padişahlar"},
    {"DONEM", "DONEM", "donemt", "Dönemler"},
    {"KRONOLOJI", "KRONOLOJI", "kronot", "Kronoloji"},
    {"ONEMLIOLAY", "OLAY", "olayt", "Önemli Olaylar"},
    {"SAVASLAR", "SAVAS", "savast", "Savaşlar"},
    {"ANTLASMA", "ANLASMA", "antlasmat", "Antlaşmalar"},
    {"KISILER", "KISI", "kisilert", "Önemli Kişiler"},
    {"DEVLET", "DEVLET", "devlett", "Devlet Teşkilatı"},
};
inline constexpr int kSearchTopicCount = int(sizeof kSearchTopics / sizeof kSearchTopics[0]);
