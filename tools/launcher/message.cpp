// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

// kestuva-message TEXT [DETAIL]: shows TEXT in an error box captioned
// "Kestuva Tarihi", with DETAIL (what the system said) below it, and ends
// when the box is closed. kestuva-start runs it when it cannot start the
// program, so that a start from the desktop's menu says why instead of
// showing nothing. Status 0 once the box was shown, 2 for wrong use, and
// Qt's own failure when there is no display to show it on.

#include "builtinpictures.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("Usage: kestuva-message TEXT [DETAIL]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestuva"));
    if (const QImage icon = builtInPicture(u"MAINICON.ico"); !icon.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kestuva Tarihi"), QString::fromLocal8Bit(argv[1]),
                    QMessageBox::Ok);
    if (argc == 3 && argv[2][0] != '\0')
        box.setInformativeText(QString::fromLocal8Bit(argv[2]));
    box.exec();
    return 0;
}
