#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Prints what a message box of a running program says, as a screen reader
reads it over AT-SPI (the program started on the accessibility bus, as
server.sh does):

    boxtext.py PID CAPTION

The texts of the box's labels, one a line, from the newest box captioned
CAPTION of the program with process id PID; exits with 1 when there is none
within five seconds.
"""
import sys
import time

import pyatspi
from gi.repository import Atspi

pid, caption = int(sys.argv[1]), sys.argv[2]


def descendants(obj):
    for child in obj:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def texts():
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
            app.set_cache_mask(Atspi.Cache.NONE)
            boxes = [w for w in app if w is not None and w.name == caption
                     and pyatspi.STATE_SHOWING in w.getState().getStates()]
            if boxes:
                return [o.name for o in descendants(boxes[-1]) if o.getRoleName() == "label" and o.name]
        except Exception:  # a window gone meanwhile
            pass
    return None


end = time.monotonic() + 5
while time.monotonic() < end:
    found = texts()
    if found:
        print("\n".join(found))
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
