#include "testsupport.h"

#include "contentschema.h"
#include "drivepath.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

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

struct BoxAnswerer::Impl {
    QTimer timer;
};

BoxAnswerer::BoxAnswerer() : d(new Impl)
{
    d->timer.setInterval(10);
    QObject::connect(&d->timer, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            Box b;
            b.caption = box->windowTitle();
            b.text = box->text();
            b.icon = box->icon();
            for (QAbstractButton* button : box->buttons())
                b.buttons.append(button->text().remove(u'&'));
            if (box->defaultButton())
                b.defaultButton = box->defaultButton()->text().remove(u'&');
            boxes.append(b);
            const QString wanted = answer ? answer(b) : b.defaultButton;
            QAbstractButton* chosen = box->defaultButton();
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove(u'&') == wanted)
                    chosen = button;
            if (chosen)
                chosen->click();
            else
                box->done(0);
        }
    });
    d->timer.start();
}

BoxAnswerer::~BoxAnswerer() { delete d; }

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
