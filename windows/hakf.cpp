// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hakf.h"

#include "layoutfont.h"
#include "statusbar.h"

#include <QLabel>

// With withScheme true the contributor site is prefixed by contributorScheme; with false it stands
// bare, as the status bar below asks, giving "Bu program " + site + " 'un katkılarıyla
// hazırlanmıştır".
QString maker::acknowledgement(bool withScheme)
{
    return QStringLiteral("Bu program ") + (withScheme ? contributorScheme : QString()) + contributorSite
        + QStringLiteral(" 'un katkılarıyla hazırlanmıştır");
}

Thakf::Thakf()
{
    setObjectName(QStringLiteral("hakf"));
    // CustomizeWindowHint keeps only the hints listed, so the frame has a title, system menu,
    // minimize and close, but no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void Thakf::build()
{
    setWindowTitle(QStringLiteral("Hakkinda"));
    setFont(msSansSerif(11, false));
    QPalette pal = palette();
    // The background takes the palette's Button colour; autoFillBackground then paints it under
    // the labels.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(335, 266);   // outer 343 x 293

    const QFont lineFont = msSansSerif(16, true);
    const QFont titleFont = timesNewRoman(29, true);
    const QColor navy(0, 0, 128);
    // The member pointers let the one loop below create every label and store it in its own field
    // of the window.
    const struct {
        QLabel* Thakf::*member;
        const char* name;
        int left, top;
        QString text;
        // Held by reference, titleFont and lineFont are declared before the table in the same
        // scope and so outlive it.
        const QFont& font;
    } labels[] = {
        {&Thakf::Label2, "Label2", 40, 17, QStringLiteral("KESTUVA TARİHİ"), titleFont},
        {&Thakf::Label1, "Label1", 114, 64, QStringLiteral("Sürüm 1.0"), lineFont},
        {&Thakf::Label3, "Label3", 48, 96, maker::copyrightLine, lineFont},
        {&Thakf::Label4, "Label4", 84, 136, maker::email, lineFont},
        {&Thakf::Label5, "Label5", 60, 168, maker::webAddress, lineFont},
    };
    for (const auto& row : labels) {
        auto* label = new QLabel(row.text, this);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setFont(row.font);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, navy);
        label->setPalette(lp);
        label->move(row.left, row.top);   // sized to its text when first shown
        this->*row.member = label;
    }

    StatusBar1 = new StatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setPanels({{0, maker::acknowledgement(false)}});
    // The status bar fills the bottom 19 pixels of the client area: at height 266 its top is 247.
    StatusBar1->setGeometry(0, height() - 19, width(), 19);
}

void Thakf::completeForShowing()
{
    // A label still null, as before build, is skipped.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5})
        if (label)
            label->resize(textExtent(label->font(), label->text()));
}

void Thakf::resizeEvent(QResizeEvent* event)
{
    // The base handles the event first; the bar is then re-anchored to the new bottom edge,
    // guarded because a resize can come before build makes it.
    Form::resizeEvent(event);
    if (StatusBar1)
        StatusBar1->setGeometry(0, height() - 19, width(), 19);
}

void Thakf::placeForFirstShowing() { centreOnScreen(); }
