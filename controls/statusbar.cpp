// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "statusbar.h"

#include <QApplication>
#include <QPainter>
#include <QSizeGrip>

namespace {
constexpr int kGap = 2;         // between panels
constexpr int kTextInset = 3;   // inside a bevel
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), m_grip(new QSizeGrip(this))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The window colour is set to the button colour, so the auto-filled background matches the
    // button face.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setFont(QApplication::font("QStatusBar"));
    // The grip is sized once, here; resizeEvent() only moves it.
    m_grip->resize(m_grip->sizeHint());
}

void StatusBar::setPanels(const QList<Panel>& panels)
{
    m_panels = panels;
    update();
}

QRect StatusBar::panelRect(int index) const
{
    int left = 0;
    // Each panel's width includes the kGap gap on its right. Example: with widths 100 and 50,
    // panel 1 runs from 100 to 100 + 50 - 2 - 1 = 147.
    for (int i = 0; i < index; ++i)
        left += m_panels.at(i).width;
    const bool last = index == m_panels.size() - 1;
    const int right = last ? width() - 1 : left + m_panels.at(index).width - kGap - 1;
    // Starting at kGap leaves a gap above every bevel.
    return QRect(QPoint(left, kGap), QPoint(right, height() - 1));
}

QRect StatusBar::textRect(int index) const
{
    QRect r = panelRect(index).adjusted(kTextInset, 1, -1, -1);
    // The last panel's text stops before the grip, so the text is never drawn under it.
    if (index == m_panels.size() - 1 && m_grip->isVisible())
        r.setRight(std::min(r.right(), m_grip->x() - 1));
    return r;
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    for (int i = 0; i < m_panels.size(); ++i) {
        const QRect r = panelRect(i);
        // Drawing dark lines on the top and left and light lines on the bottom and right makes the
        // bevel look lowered.
        p.setPen(shadow);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const QRect text = textRect(i);
        // The clip is saved and restored so it does not carry over to the next panel.
        p.save();
        p.setClipRect(text);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_panels.at(i).text);
        p.restore();
    }
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grip is kept in the bottom-right corner.
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
}
