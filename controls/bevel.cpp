// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bevel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

void drawEdge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    // The top and left lines stop one pixel short, so the corner pixels at the bottom left and top
    // right take the bottom-right colour.
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent)
{
    // The Window role is set to the application's button colour, and automatic filling paints it
    // under the bevels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
    setPalette(pal);
}

void BevelPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QRect outer = rect();
    drawEdge(p, outer, shadow, light);                          // lowered
    // Inset by one pixel inside the outer edge, so the border is two pixels wide in all.
    drawEdge(p, outer.adjusted(1, 1, -1, -1), light, shadow);   // raised
}
