// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "bevel.h"
#include "form.h"

#include <QImage>
#include <QPushButton>

class FlatButton;
class FlatHint;
class MarchPlayer;
class QLabel;
class StatusBar;

// The backdrop picture box: the picture at its own size, centred, never
// scaled; where the box is smaller the picture is cut equally on both sides.
class BackdropBox : public QWidget {
    Q_OBJECT
public:
    explicit BackdropBox(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    // (box - picture) / 2 in each direction, truncated toward zero.
    static QPoint pictureOffset(QSize box, QSize picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

// A push button of the button band: Enter and Space press it when it has
// the focus.
class BandButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The main window.
class Tanaform : public Form {
    Q_OBJECT
public:
    Tanaform();
    void build() override;
    // The march file the hidden player opens while the window is built.
    static QString marchFile();

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Ctrl+F: the search window "Ara"; a chosen entry is then shown where it
    // lives, by the button of its topic.
    void ShowSearch();
    // Ctrl+T: the timeline "Zaman Çizelgesi", modeless; an entry opened
    // there is shown where it lives, as one chosen in "Ara".
    void ShowTimeline();

    // Controls, in creation order.
    BackdropBox* Image1 = nullptr;
    BevelPanel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    FlatButton* SpeedButton1 = nullptr;   // stop
    FlatButton* SpeedButton2 = nullptr;   // play
    BevelPanel* Panel2 = nullptr;
    BandButton* BitBtn[11] = {};   // BitBtn[1] ... BitBtn[10]
    StatusBar* StatusBar1 = nullptr;
    MarchPlayer* mp = nullptr;
    FlatHint* FlatHint1 = nullptr;

    static constexpr int kTitleBandHeight = 44;
    static constexpr int kButtonBandHeight = 61;
    static constexpr int kStatusBarHeight = 25;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBands();
};
