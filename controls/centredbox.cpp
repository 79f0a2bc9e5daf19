// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "centredbox.h"

#include "form.h"

#include <QShowEvent>

void CentredMessageBox::showEvent(QShowEvent* event)
{
    // The box has its final size here, before the window system maps it.
    QMessageBox::showEvent(event);
    if (!event->spontaneous())
        centreFrameOnScreen(this);
}
