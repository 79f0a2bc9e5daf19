#include "testsupport.h"

#include "drivepath.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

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

}
