// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A plugin that the test loads into the real program (through Qt's generic
// plugin mechanism): it writes down every message box and every window the
// program shows, with whether the database file is open at that moment, and
// answers each box with OK. Once a window other than a box has shown, it
// closes that window, which ends the program.
#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

bool databaseOpen()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().endsWith(QLatin1String("/kestuva.dat")))
            return true;
    return false;
}

QString flat(QString text) { return text.replace(u'\n', QLatin1String("\\n")); }

class BoxWatch : public QObject {
public:
    explicit BoxWatch(const QString& logFile) : m_log(logFile)
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        qApp->installEventFilter(this);
    }

protected:
    // Every window is seen as it shows.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto* w = static_cast<QWidget*>(watched); w->isWindow())
                look(w);
        return QObject::eventFilter(watched, event);
    }

private:
    void write(const QStringList& fields)
    {
        m_log.write(fields.join(u'\t').toUtf8() + '\n');
        m_log.flush();
    }

    void look(QWidget* w)
    {
        if (m_seen.contains(w))
            return;
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box) {
            m_seen.append(w);
            write({QStringLiteral("box"), box->windowTitle(), flat(box->text()),
                   box->icon() == QMessageBox::Critical ? QStringLiteral("stop") : QStringLiteral("other"),
                   databaseOpen() ? QStringLiteral("db-open") : QStringLiteral("db-closed")});
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
                    box->done(0);
            });
        } else if (w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
            m_seen.append(w);
            write({QStringLiteral("window"), w->objectName(),
                   databaseOpen() ? QStringLiteral("db-open") : QStringLiteral("db-closed")});
            QTimer::singleShot(0, w, [w] { w->close(); });
        }
    }

    QFile m_log;
    QList<QPointer<QWidget>> m_seen;
};

}   // namespace

class BoxWatchPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "boxwatch.json")
public:
    QObject* create(const QString& key, const QString& argument) override
    {
        return key == QLatin1String("boxwatch") ? new BoxWatch(argument) : nullptr;
    }
};

#include "boxwatch.moc"
