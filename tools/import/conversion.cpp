// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "conversion.h"

std::vector<SqliteTarget::Expected> copyTables(jet::Source& source, SqliteTarget& target,
                                               CopyProgress& progress)
{
    const auto& tables = source.tableNames();
    std::vector<SqliteTarget::Expected> expected;
    std::vector<jet::Cell> row;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // Each table is opened in turn and freed at the end of its iteration, before the next is
        // opened.
        auto table = source.openTable(tables[i]);
        const jet::TableInfo& info = table->info();
        progress.tableStarted(i, tables.size(), info);
        target.createTable(info);
        while (table->next(row)) {
            target.insert(row);
            // `done` can pass `total`, because more rows than recorded may be read.
            progress.rowsCopied(table->rowsRead(), info.rowCount);
        }
        progress.tableDone(table->rowsRead(), info.columns.size());
        // Notes are collected after each table, so they follow that table's tableDone.
        for (const std::string& note : source.takeNotes())
            progress.note(note);
        // Records the rows actually read, not the recorded count, for finish to check against.
        expected.push_back({info.name, info.columns.size(), table->rowsRead()});
    }
    return expected;
}
