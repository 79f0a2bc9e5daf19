#include "testsupport.h"

#include "contentschema.h"
#include "drivepath.h"
#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPushButton>

#include <sqlite3.h>

namespace testsupport {

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setDriveRoot(QStringLiteral(KESTUVA_TEST_DRIVE_ROOT));
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
}

BoxAnswerer::BoxAnswerer()
{
    messagebox::setAnswerer([this](const messagebox::Box& asked) {
        // An unshown box of the same buttons gives their texts as the user would read them.
        QMessageBox real(asked.icon, asked.caption, asked.text, asked.buttons);
        if (asked.defaultButton != QMessageBox::NoButton)
            real.setDefaultButton(asked.defaultButton);
        Box b;
        b.caption = asked.caption;
        b.text = asked.text;
        b.icon = asked.icon;
        for (QAbstractButton* button : real.buttons())
            b.buttons.append(button->text().remove(u'&'));
        if (real.defaultButton())
            b.defaultButton = real.defaultButton()->text().remove(u'&');
        boxes.append(b);
        const QString wanted = answer ? answer(b) : b.defaultButton;
        for (QAbstractButton* button : real.buttons())
            if (button->text().remove(u'&') == wanted)
                return real.standardButton(button);
        return asked.defaultButton;
    });
}

BoxAnswerer::~BoxAnswerer() { messagebox::setAnswerer(nullptr); }

void deliverPostedEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Posted after everything posted so far: once it runs, they have.
        bool reached = false;
        QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        while (!reached)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

namespace {
class ModalWatch : public QObject {
public:
    ModalWatch(std::function<void(QWidget*)> inside, QPointer<QWidget>* seen)
        : QObject(qApp), m_inside(std::move(inside)), m_seen(seen)
    {
        setObjectName(QStringLiteral("testsupport::whileModal"));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal())
            return false;
        qApp->removeEventFilter(this);
        if (m_seen)
            *m_seen = w;
        // Queued: it runs in the modal showing's own event loop.
        QMetaObject::invokeMethod(
            w,
            [w, inside = m_inside] {
                inside(w);
                w->close();
            },
            Qt::QueuedConnection);
        deleteLater();
        return false;
    }

private:
    std::function<void(QWidget*)> m_inside;
    QPointer<QWidget>* m_seen;
};
}

void whileModal(const std::function<void(QWidget* modal)>& inside, QPointer<QWidget>* seen)
{
    new ModalWatch(inside, seen);
}

void cancelWhileModal()
{
    qDeleteAll(qApp->findChildren<ModalWatch*>(QStringLiteral("testsupport::whileModal"), Qt::FindDirectChildrenOnly));
}

TestDatabase::TestDatabase(const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path().toUtf8().constData(), &db);
    if (!sql.isEmpty()) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            qFatal("test database: %s", err);
        }
    }
    sqlite3_close(db);
}

void TestDatabase::exec(const QString& sql) const
{
    sqlite3* db = nullptr;
    sqlite3_open(path().toUtf8().constData(), &db);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("test database: %s", err);
    sqlite3_close(db);
}

QVariant TestDatabase::value(const QString& sql) const
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QVariant result;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER: result = sqlite3_column_int64(stmt, 0); break;
        case SQLITE_FLOAT: result = sqlite3_column_double(stmt, 0); break;
        case SQLITE_TEXT:
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            break;
        case SQLITE_BLOB:
            result = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                sqlite3_column_bytes(stmt, 0));
            break;
        default: break;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

namespace {
// SQLite's variable-length integer at p; its length goes to `length`.
quint64 varint(const uchar* p, int* length)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *length = i + 1;
            return v;
        }
    }
    *length = 9;
    return (v << 8) | p[8];
}

quint32 bigEndian32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
}

RowPlace rowPlace(const QString& path, const QString& table, qint64 rowid)
{
    RowPlace place;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("rowPlace: cannot read %s", qPrintable(path));
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    place.pageSize = data[16] << 8 | data[17];
    if (place.pageSize == 1)
        place.pageSize = 65536;
    const int usable = place.pageSize - data[20];
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &stmt, nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const int root = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (root < 1)
        qFatal("rowPlace: no table %s", qPrintable(table));
    place.leaf = qint64(root - 1) * place.pageSize;
    const uchar* page = data + place.leaf;
    const uchar* header = page + (root == 1 ? 100 : 0);
    if (header[0] != 0x0D)
        qFatal("rowPlace: the table %s has more than one page of rows", qPrintable(table));
    const int cells = header[3] << 8 | header[4];
    for (int i = 0; i < cells; ++i) {
        const uchar* cell = page + (header[8 + 2 * i] << 8 | header[9 + 2 * i]);
        int n = 0;
        const qint64 payload = qint64(varint(cell, &n));
        cell += n;
        if (qint64(varint(cell, &n)) != rowid)
            continue;
        cell += n;
        // How much of the payload lies on the leaf page (SQLite's file format).
        const qint64 most = usable - 35;
        if (payload <= most)
            return place;
        const qint64 least = (usable - 12) * 32 / 255 - 23;
        qint64 local = least + (payload - least) % (usable - 4);
        if (local > most)
            local = least;
        place.overflowPointer = qint64(cell - data) + local;
        for (quint32 next = bigEndian32(cell + local); next != 0;) {
            const qint64 at = qint64(next - 1) * place.pageSize;
            place.overflow.append(at);
            next = bigEndian32(data + at);
        }
        return place;
    }
    qFatal("rowPlace: no row %lld in %s", rowid, qPrintable(table));
}

void damage(const QString& path, qint64 offset, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(QByteArray(count, char(0xA5))) != count)
        qFatal("damage: cannot write %s", qPrintable(path));
}

QString contentSchema() { return QString::fromLatin1(kContentSchema); }

QString contentSchemaWithRows()
{
    QString sql = contentSchema();
    sql += QStringLiteral(
        "INSERT INTO PADISAH VALUES (1, 'Osman Gazi', 'Ertuğrul Gazi', 'Halime Hatun', '1258', '1326', "
        "'1299-1326', 'Beyliğin kurucusu.', NULL);"
        "INSERT INTO PADISAH VALUES (2, 'Orhan Gazi', 'Osman Gazi', 'Malhun Hatun', '1281', '1362', "
        "'1326-1362', 'Bursa alındı.', NULL);"
        "INSERT INTO PADISAH VALUES (3, 'I. Murad', 'Orhan Gazi', 'Nilüfer Hatun', '1326', '1389', "
        "'1362-1389', 'Edirne başkent oldu.', NULL);");
    const char* tables[][2] = {{"DONEM", "DONEM"}, {"KRONOLOJI", "KRONOLOJI"}, {"ONEMLIOLAY", "OLAY"},
                               {"SAVASLAR", "SAVAS"}, {"ANTLASMA", "ANLASMA"}, {"KISILER", "KISI"},
                               {"DEVLET", "DEVLET"}};
    for (const auto& t : tables)
        for (const char* row : {"Çaldıran", "Ankara", "Mohaç"})
            sql += QStringLiteral("INSERT INTO %1 (%2, ACIKLAMA) VALUES ('%3', '%3 hakkında.');")
                       .arg(QLatin1String(t[0]), QLatin1String(t[1]), QString::fromUtf8(row));
    return sql;
}

}
