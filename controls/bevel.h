// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QPainter;

// A one-pixel edge: `topLeft` along the top and left, `bottomRight` along the
// bottom and right. Raised is light over shadow, lowered the other way round.
void drawEdge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight);

// A panel with a lowered outer and a raised inner bevel, one pixel each, on
// the button-face colour.
class BevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
