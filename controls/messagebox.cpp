// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagebox.h"

#include "centredbox.h"

namespace messagebox {

namespace {
Answerer& answerer()
{
    // Empty until setAnswerer gives one; a function-local static shared by every call.
    static Answerer a;
    return a;
}
}

QMessageBox::StandardButton ask(const Box& box)
{
    // With an answerer set no box is built, so a test never blocks on exec.
    if (const Answerer& a = answerer())
        return a(box);
    CentredMessageBox shown(box.icon, box.caption, box.text, box.buttons);
    if (box.defaultButton != QMessageBox::NoButton)
        shown.setDefaultButton(box.defaultButton);
    if (box.escapeButton != QMessageBox::NoButton)
        shown.setEscapeButton(box.escapeButton);
    shown.setWindowModality(Qt::ApplicationModal);
    // exec's result is taken as the button chosen.
    return static_cast<QMessageBox::StandardButton>(shown.exec());
}

void setAnswerer(Answerer a) { answerer() = std::move(a); }

}
