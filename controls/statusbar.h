// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QSizeGrip;

// A status bar of panels side by side, each with a lowered bevel and its text
// left-aligned; the last panel always runs to the bar's right end, where a size
// grip stands. A text longer than its panel is cut off at the panel's end.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    struct Panel {
        int width = 0;   // ignored for the last panel
        QString text;
    };

    explicit StatusBar(QWidget* parent = nullptr);

    void setPanels(const QList<Panel>& panels);
    const QList<Panel>& panels() const { return m_panels; }
    // The panel's bevel, and the part of it its text may use.
    QRect panelRect(int index) const;
    QRect textRect(int index) const;
    QSizeGrip* sizeGrip() const { return m_grip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<Panel> m_panels;
    QSizeGrip* m_grip;
};
