// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "form.h"

class DBGrid;
class DBImage;
class DBMemo;
class DBText;
class QLabel;
class QWidget;

// The sultan window: the sultan list on the left, the current sultan's data,
// portrait and description on the right, all bound to DataModule2->padisahd.
// A new, modeless, maximized instance is made on every request; closing hides.
class Tpadisahf : public Form {
    Q_OBJECT
public:
    Tpadisahf();
    // Lays out and binds the controls, then shows the window maximized. Raises
    // when the current sultan's portrait cannot be read (the window is then
    // never shown).
    void build() override;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    DBGrid* DBGrid1 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    DBText* DBText1 = nullptr;
    DBText* DBText2 = nullptr;
    DBText* DBText3 = nullptr;
    DBText* DBText4 = nullptr;
    DBText* DBText5 = nullptr;
    DBText* DBText6 = nullptr;
    DBImage* DBImage1 = nullptr;
    DBMemo* DBMemo1 = nullptr;
};
