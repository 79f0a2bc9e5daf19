#include "searchquery.h"

#include "searchindex.h"
#include "tokenizer.h"

#include <sqlite3.h>

#include <memory>
#include <unordered_set>

namespace search {

namespace {

// How much of a description a result whose match is in the name shows.
constexpr int kPassageChars = 160;

struct Chunk {
    QString text;
    bool prefix;
};

// One FTS5 string for a chunk of the user's text.
QByteArray ftsString(const Chunk& chunk)
{
    QByteArray s = "\"";
    QByteArray body = chunk.text.toUtf8();
    body.replace('"', "\"\"");
    s += body + '"';
    if (chunk.prefix)
        s += '*';
    return s;
}

} // namespace

Query parseQuery(const QString& input)
{
    // Control characters (the marks among them) are spaces here.
    QString text = input;
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';

    QList<Chunk> chunks;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        if (text.at(i) == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            const bool open = close < 0;
            const qsizetype end = open ? text.size() : close;
            chunks.append({text.mid(i + 1, end - i - 1), open});
            i = open ? end : end + 1;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u'"')
            ++end;
        chunks.append({text.mid(i, end - i), true});
        i = end;
    }

    Query query;
    int chunkNumber = 0;
    for (Chunk& chunk : chunks) {
        const qsizetype firstTerm = query.terms.size();
        const QByteArray utf8 = chunk.text.toUtf8();
        forEachWord(std::string_view(utf8.constData(), size_t(utf8.size())), [&](const Word& w) {
            query.terms.append({w.folded, w.ascii, false, w.turkishLetters, chunkNumber});
            if (!w.turkishLetters && w.ascii.find_first_of("cgiosu") != std::string::npos)
                query.asciiForms = true;
            return true;
        });
        if (query.terms.size() == firstTerm)
            continue;
        // A shorter prefix matches a good part of all words, which is slow
        // and tells little.
        const std::string& last = query.terms.last().folded;
        if (QString::fromUtf8(last.data(), qsizetype(last.size())).toUcs4().size() < kMinPrefixLetters)
            chunk.prefix = false;
        query.terms.last().prefix = chunk.prefix;
        if (!query.exact.isEmpty()) {
            query.exact += " AND ";
            query.whole += " AND ";
        }
        query.exact += ftsString(chunk);
        query.whole += ftsString({chunk.text, false});
        if (chunk.prefix)
            query.prefixes = true;
        ++chunkNumber;
    }
    return query;
}

QByteArray anyForm(const Connection& index, const Query& query)
{
    if (!query.asciiForms)
        return {};
    std::unique_ptr<Statement> same, starting;
    try {
        same = std::make_unique<Statement>(index, "SELECT term FROM vocab WHERE ascii = ?1 LIMIT ?2");
        starting = std::make_unique<Statement>(index, "SELECT term FROM vocab WHERE ascii >= ?1 AND ascii < ?2 LIMIT ?3");
    } catch (const SqliteError&) {
        // An index without a vocabulary: the words only as written.
    }
    QByteArray expression;
    for (qsizetype i = 0; i < query.terms.size();) {
        const int chunk = query.terms[i].chunk;
        QByteArray s = QByteArray("\"") + kAsciiMark;
        bool prefix = false;
        for (; i < query.terms.size() && query.terms[i].chunk == chunk; ++i) {
            const Query::Term& t = query.terms[i];
            if (s.size() > 2)
                s += ' ';
            s += QByteArray::fromStdString(t.folded);
            prefix = t.prefix;
            if (t.turkishLetters)
                continue;
            if (t.ascii != t.folded)
                s += kAlternative + QByteArray::fromStdString(t.ascii);
            const QByteArray ascii = QByteArray::fromStdString(t.ascii);
            Statement* lookup = t.prefix ? starting.get() : same.get();
            if (!lookup)
                continue;
            lookup->bind(1, ascii);
            if (t.prefix)
                lookup->bind(2, ascii + '\xff').bind(3, qint64(kMaxAlternatives));
            else
                lookup->bind(2, qint64(kMaxAlternatives));
            while (lookup->step())
                s += kAlternative + lookup->text(0).toUtf8();
            lookup->reset();
        }
        s += '"';
        if (prefix)
            s += '*';
        if (!expression.isEmpty())
            expression += " AND ";
        expression += s;
    }
    return expression;
}

QString markWords(const QString& text, const Query& query, bool anyForm)
{
    const auto matches = [](const std::string& word, const std::string& term, bool prefix) {
        return prefix ? word.compare(0, term.size(), term) == 0 : word == term;
    };
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    int done = 0;
    forEachWord(std::string_view(utf8.constData(), size_t(utf8.size())), [&](const Word& w) {
        for (const Query::Term& t : query.terms) {
            if (matches(w.folded, t.folded, t.prefix)
                || (anyForm && !t.turkishLetters && matches(w.ascii, t.ascii, t.prefix))) {
                out += utf8.mid(done, w.start - done);
                out += char(kMarkStart);
                out += utf8.mid(w.start, w.end - w.start);
                out += char(kMarkEnd);
                done = w.end;
                break;
            }
        }
        return true;
    });
    out += utf8.mid(done);
    return QString::fromUtf8(out);
}

QString unmarked(QString text)
{
    text.remove(QChar(kMarkStart));
    text.remove(QChar(kMarkEnd));
    return text;
}

namespace {

QString passageStart(const QString& body)
{
    QString s = body.simplified();
    if (s.size() <= kPassageChars)
        return s;
    qsizetype cut = s.lastIndexOf(u' ', kPassageChars);
    if (cut < kPassageChars / 2)
        cut = kPassageChars;
    return s.left(cut) + QStringLiteral("…");
}

} // namespace

QList<Result> find(const Connection& index, const Query& query, int limit, bool* more)
{
    QList<Result> results;
    if (more)
        *more = false;
    if (query.isEmpty() || limit <= 0)
        return results;

    std::unordered_set<qint64> seen;
    Statement bodyOf(index, "SELECT name, body FROM entry WHERE rowid = ?1");

    const QByteArray any = anyForm(index, query);
    struct Tier {
        bool inName;
        const QByteArray& expression;
    };
    // Whole words first in the descriptions: one doclist per word, read
    // only as far as the page needs, where a prefix makes FTS5 gather the
    // doclists of every word it begins.
    static const QByteArray none;
    const Tier tiers[] = {{true, query.exact}, {true, any}, {false, query.prefixes ? query.whole : none},
                          {false, query.exact}, {false, any}};
    for (const Tier& tier : tiers) {
        if (tier.expression.isEmpty())
            continue;
        Statement s(index, tier.inName
                        ? "SELECT rowid FROM names WHERE names MATCH ?1 ORDER BY rowid"
                        : "SELECT rowid, highlight(entry, 0, char(2), char(3)), "
                          "snippet(entry, 1, char(2), char(3), '…', 16) FROM entry "
                          "WHERE entry MATCH ?1 ORDER BY rowid");
        s.bind(1, tier.expression);
        while (s.step()) {
            const qint64 id = s.integer(0);
            if (!seen.insert(id).second)
                continue;
            if (results.size() == limit) {
                if (more)
                    *more = true;
                return results;
            }
            Result r;
            r.id = id;
            r.topic = topicOfEntry(id);
            r.inName = tier.inName;
            if (tier.inName) {
                bodyOf.bind(1, id);
                if (bodyOf.step()) {
                    r.name = markWords(bodyOf.text(0), query, &tier.expression == &any);
                    r.passage = passageStart(bodyOf.text(1));
                }
                bodyOf.reset();
            } else {
                r.name = s.text(1);
                r.passage = s.text(2).simplified();
            }
            results.append(r);
        }
    }
    return results;
}

EntryText entryText(const Connection& index, qint64 id)
{
    EntryText e;
    e.topic = topicOfEntry(id);
    Statement s(index, "SELECT name, body FROM entry WHERE rowid = ?1");
    s.bind(1, id);
    if (!s.step())
        return e;
    e.found = true;
    e.name = s.text(0);
    e.body = s.text(1);
    return e;
}

}
