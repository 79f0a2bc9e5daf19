// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QAccessibleEvent;
class QWidget;

class DBGrid;
class DBImage;
class DBLookupComboBox;
class DBLookupList;
class DBText;

// What assistive technology (a screen reader over AT-SPI) sees of the
// program's own controls: roles, names, values, text, tables and actions,
// through Qt's accessibility interfaces. Names come from the captions of the
// layouts: a caption label whose buddy is a control names it (and is linked
// to it as its label); a control without a caption carries an accessible name.
//
// Registers the interfaces with Qt, ahead of Qt's own for the classes both
// know; every window calls it when it is made (after the application object,
// which installs Qt's).
void installAccessibleFactory();

// The announcements of the data-aware controls: each tells assistive
// technology that what the control exposes followed the shared cursor.
namespace accessible {
// The grid's current row may have moved: the selected row and, while the grid
// has the focus, the focused cell follow it.
void gridChanged(DBGrid* grid);
// The grid took the focus: the current row's first cell is the focus.
void gridFocused(DBGrid* grid);
// The label's text changed.
void textChanged(DBText* label, const QString& before);
// The lookup box's chosen entry changed (its shown text was `before`).
void chosenChanged(DBLookupComboBox* box, const QString& before);
// The drop-down list's highlighted entry moved.
void highlightChanged(DBLookupList* list);
// The drop-down list closed. Its items were the focus while it was open:
// the focus is the box again, unless the box lost it (the list closed
// because the user went elsewhere, which Qt announces itself).
void listClosed(DBLookupComboBox* box);
// The picture box shows another row: its name (the row's name) changed.
void pictureChanged(DBImage* box);
// A window began or ended its modal showing: the buttons of the other
// windows are no longer, or again, enabled.
void modalityChanged(QWidget* window);

// Sends an announcement to assistive technology. Qt passes announcements on
// only while assistive technology listens; every one made here also goes to
// the observer, when one is set (a test listens so).
void announce(QAccessibleEvent& event);
using Observer = void (*)(QAccessibleEvent* event);
void setObserver(Observer observer);
}
