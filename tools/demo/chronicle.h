// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "content.h"

// "Yıl Yıl Kronoloji": the dynasty's years one by one, made from the other
// entries. Every year from the first reign's start to the last reign's end
// gets a paragraph with its periods, its sultans and the year of their reign
// and their age; after it come, in full, the entries dated to that year (a
// name that starts with the year, or gives it in parentheses) and, in the year
// a sultan first came to the throne, his description. The demo keeps one
// description this long (well over 100,000 characters) on purpose: the
// program meets such a value every time it starts on the demo content.
Entry yearByYear(const QList<Entry>& sultans, const QList<TopicTable>& tables,
                 const QList<QList<Entry>>& topics);
