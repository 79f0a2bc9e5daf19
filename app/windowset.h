// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <thread>

class KApplication;
class Tanaform;
class Tdonemf;
class Tkronof;
class Tolayf;
class Tsavasf;
class Tanlasmaf;
class Thakf;
class Tkisilerf;
class Tdevletf;
class Tpadisahf;

// Program-wide references to the objects of the window set. Each is set before
// its object is built and emptied again when building fails or the object is
// destroyed. DataModule2 is declared with the data module.
extern Tanaform* anaform;
extern Tdonemf* donemf;
extern Tkronof* kronof;
extern Tolayf* olayf;
extern Tsavasf* savasf;
extern Tanlasmaf* anlasmaf;
extern Thakf* hakf;
extern Tkisilerf* kisilerf;
extern Tdevletf* devletf;
extern Tpadisahf* padisahf;   // the newest sultan window

// Begins on other threads what making the window set needs and what needs no
// window system: the font configuration (read from the system's files the
// first time a text is measured) and, when the march is there, the
// configured content file. Called first in main(), while the application
// object then reaches the window system; the thread returned is waited for
// when it goes. A start that ends with the main window closes that file
// again before its box.
[[nodiscard]] std::jthread prepareWindowSet();

// The start-up sequence: the ten objects of the window set, in their order.
void createWindowSet(KApplication& app);

// What the end sequence does before the owned objects go (and the desktop
// session's request to commit data): every edit still pending is stored as a
// move would store it; what a refused store leaves pending is written to
// standard error.
void storePendingEdits();
