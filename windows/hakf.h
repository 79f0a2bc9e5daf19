// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "form.h"

#include <QString>

class QLabel;
class StatusBar;

// The maker's lines of the About window and the main window's status bar,
// and the web site that contributed the content.
namespace maker {
inline const QString copyrightLine = QStringLiteral("© Kestuva Tarihi Projesi");
inline const QString email = QStringLiteral("bilgi@example.org");
inline const QString webAddress = QStringLiteral("www.example.org");
inline const QString contributorSite = QStringLiteral("www.example.net");
inline const QString contributorScheme = QStringLiteral("http://");
// "Bu program <site> 'un katkılarıyla hazırlanmıştır", the site with or
// without its scheme.
QString acknowledgement(bool withScheme);
}

// The About window: the program's title and version, the maker's lines, and
// the acknowledgement in its status bar. No code of its own; Esc and Enter do
// nothing, only the frame closes it.
class Thakf : public Form {
    Q_OBJECT
public:
    Thakf();
    void build() override;
    // Centred on the screen by its real outer frame: the frame's left edge at
    // (screen width - frame width) div 2, its top likewise, 0 where negative.
    void placeForFirstShowing() override;

    QLabel* Label2 = nullptr;   // title
    QLabel* Label1 = nullptr;   // version
    QLabel* Label3 = nullptr;   // copyright line
    QLabel* Label4 = nullptr;   // e-mail
    QLabel* Label5 = nullptr;   // web address
    StatusBar* StatusBar1 = nullptr;

protected:
    // The labels are sized to their text.
    void completeForShowing() override;
    void resizeEvent(QResizeEvent* event) override;
};
