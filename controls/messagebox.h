// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Every message box of the program is asked through here: a box centred on
// the screen, modal to the whole application, that returns the button the
// user chose. A test sets an answerer in place of the user; while one is set,
// no box is shown and the answerer's button is taken at once.
namespace messagebox {

struct Box {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
};

// Shows the box and waits for the answer: the button clicked, the escape
// button when the box was closed without one, or NoButton when it was closed
// from outside (the program ending).
QMessageBox::StandardButton ask(const Box& box);

// Answers every box in place of the user while set; an empty function shows
// real boxes again.
using Answerer = std::function<QMessageBox::StandardButton(const Box&)>;
void setAnswerer(Answerer answerer);

}
