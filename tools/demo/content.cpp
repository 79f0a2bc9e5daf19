// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "content.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

const QList<TopicTable>& topicTables()
{
    // Index t in this list pairs with topics[t] in the builder and in the chronicle, so this order
    // decides which entries belong to which table and caption.
    static const QList<TopicTable> tables = {
        {"donem.txt", "DONEM", {"DONEM", 50}, "Dönemler"},
        {"kronoloji.txt", "KRONOLOJI", {"KRONOLOJI", 50}, "Kronoloji"},
        {"onemliolay.txt", "ONEMLIOLAY", {"OLAY", 50}, "Önemli Olaylar"},
        {"savaslar.txt", "SAVASLAR", {"SAVAS", 50}, "Savaşlar"},
        {"antlasma.txt", "ANTLASMA", {"ANLASMA", 50}, "Antlaşmalar"},
        {"kisiler.txt", "KISILER", {"KISI", 50}, "Önemli Kişiler"},
        {"devlet.txt", "DEVLET", {"DEVLET", 50}, "Devlet Teşkilatı"},
    };
    return tables;
}

const QList<TextColumn>& sultanColumns()
{
    // Index i here is index i of Entry::fields and is bound as SQL parameter 3 + i in
    // writeSultans, whose column list names the columns in this same order.
    static const QList<TextColumn> columns = {
        {"BABASI", 50},
        {"ANNESI", 50},
        {"DOGUMU", 30},
        {"OLUMU", 30},
        {"SALTANATI", 40},
    };
    return columns;
}

namespace {

class Reader {
public:
    Reader(const QString& path, const TextColumn& nameColumn, bool sultans)
        : file_(QFileInfo(path).fileName()), nameColumn_(nameColumn), sultans_(sultans)
    {
        // A file that cannot be opened throws ContentError with its full path; later faults name
        // only the file name.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw ContentError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
        const QByteArray bytes = f.readAll();
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes)
            fail(0, QStringLiteral("not valid UTF-8"));
        // Only '\n' splits lines; a trailing '\r' is removed line by line below, so CRLF files
        // read the same.
        lines_ = text.split(u'\n');
    }

    QList<Entry> read()
    {
        QList<Entry> entries;
        QSet<int> codes;
        Entry* entry = nullptr;
        QStringList paragraph;
        QStringList paragraphs;
        bool inFields = false;
        int entryLine = 0;

        // Closes the current entry. It flushes the open paragraph and fails on an empty
        // description. For sultans it also requires every column line, a KODU, and a code not seen
        // earlier in this file.
        auto finish = [&] {
            if (!entry)
                return;
            if (!paragraph.isEmpty())
                paragraphs.append(paragraph.join(u' '));
            paragraph.clear();
            entry->description = paragraphs.join(u'\n');
            paragraphs.clear();
            if (entry->description.isEmpty())
                fail(entryLine, QStringLiteral("\"%1\" has no description").arg(entry->name));
            if (sultans_) {
                for (qsizetype i = 0; i < entry->fields.size(); ++i)
                    if (entry->fields[i].isNull())
                        fail(entryLine, QStringLiteral("\"%1\" lacks %2").arg(entry->name, QLatin1String(sultanColumns()[i].name)));
                if (entry->code <= 0)
                    fail(entryLine, QStringLiteral("\"%1\" lacks KODU").arg(entry->name));
                if (codes.contains(entry->code))
                    fail(entryLine, QStringLiteral("KODU %1 is used twice").arg(entry->code));
                codes.insert(entry->code);
            }
        };

        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const int lineNo = int(i) + 1;
            QString line = lines_[i];
            if (line.endsWith(u'\r'))
                line.chop(1);
            // Comment and header markers are tested on the untrimmed line, so an indented "#" or
            // "==" is ordinary description text.
            if (line.startsWith(u'#'))
                continue;
            if (line.startsWith(QLatin1String("=="))) {
                // finish() must run before the append: appending can move the list's storage, and
                // entry is pointed at the new last element only afterwards.
                finish();
                entries.append(Entry{});
                entry = &entries.last();
                entryLine = lineNo;
                entry->name = line.mid(2).trimmed();
                if (entry->name.isEmpty())
                    fail(lineNo, QStringLiteral("entry without a name"));
                checkSize(lineNo, nameColumn_, entry->name);
                if (sultans_) {
                    entry->fields.resize(sultanColumns().size());
                    inFields = true;
                }
                continue;
            }
            const QString trimmed = line.trimmed();
            // Blank lines before the first entry are allowed; any other text there is an error.
            if (!entry) {
                if (!trimmed.isEmpty())
                    fail(lineNo, QStringLiteral("text before the first entry"));
                continue;
            }
            // Column lines are accepted only directly after a sultan's header. The first line that
            // is not one, including a blank line, ends them for that entry.
            if (inFields && field(lineNo, *entry, trimmed))
                continue;
            inFields = false;
            if (trimmed.isEmpty()) {
                if (!paragraph.isEmpty())
                    paragraphs.append(paragraph.join(u' '));
                paragraph.clear();
            } else {
                paragraph.append(trimmed);
            }
        }
        finish();
        return entries;
    }

private:
    // A "KEY: value" line of a sultan; false when the line is not one.
    bool field(int lineNo, Entry& entry, const QString& line)
    {
        const qsizetype colon = line.indexOf(u':');
        // No colon, or a colon in the first position, means an ordinary description line.
        if (colon <= 0)
            return false;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("KODU")) {
            bool ok = false;
            entry.code = value.toInt(&ok);
            if (!ok || entry.code <= 0)
                fail(lineNo, QStringLiteral("KODU must be a positive number"));
            return true;
        }
        const QList<TextColumn>& columns = sultanColumns();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (key == QLatin1String(columns[i].name)) {
                checkSize(lineNo, columns[i], value);
                entry.fields[i] = value.isNull() ? QStringLiteral("") : value;
                return true;
            }
        }
        // An upper-case key of two or more characters without spaces is taken as a misspelt column
        // and rejected; other "Word: text" lines fall through to the description.
        if (key.size() > 1 && key == key.toUpper() && !key.contains(u' '))
            fail(lineNo, QStringLiteral("unknown column %1").arg(key));
        return false;
    }

    void checkSize(int lineNo, const TextColumn& column, const QString& value) const
    {
        // Sizes compare QString::size(), which counts UTF-16 code units, against the declared
        // column size.
        if (value.size() > column.size)
            fail(lineNo, QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(QLatin1String(column.name), value).arg(column.size));
    }

    [[noreturn]] void fail(int lineNo, const QString& what) const
    {
        // Never returns: every fault ends the read with a ContentError of the form "file:line:
        // what".
        throw ContentError(QStringLiteral("%1:%2: %3").arg(file_).arg(lineNo).arg(what).toStdString());
    }

    QString file_;
    TextColumn nameColumn_;
    bool sultans_;
    QStringList lines_;
};

}

QList<Entry> readEntries(const QString& path, const TextColumn& nameColumn, bool sultans)
{
    return Reader(path, nameColumn, sultans).read();
}
