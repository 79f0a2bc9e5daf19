#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a screen reader gets from the program: starts it in the X server and
on the accessibility bus that a11y.sh prepared, opens every window with real
clicks (xdotool) and reads each window's accessible tree over AT-SPI.

    a11y_walk.py PROGRAM DATABASE_FOLDER

Every control on screen must have a role and, unless it only groups others, a
name; every control that shows a value of the database must expose exactly
that value (read from the file, so any content will do). A move in the sultan
list, a type-ahead in a lookup box and a move in the timeline must change what
is exposed and be announced with events.
"""
import os
import sqlite3
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

program, folder = sys.argv[1], sys.argv[2]
database = os.path.join(folder, "kestuva.dat")
passes = failures = 0


def check(what, condition, detail=""):
    global passes, failures
    if condition:
        passes += 1
        print(f"ok: {what}")
    else:
        failures += 1
        print(f"FAIL: {what}" + (f" ({detail})" if detail else ""))
    return condition


def rows(sql):
    with sqlite3.connect(database) as db:
        return [tuple("" if v is None else str(v) for v in row) for row in db.execute(sql)]


# ---- events and waiting ------------------------------------------------

events = []


def on_event(event):
    try:
        events.append((event.type, event.source.getRoleName(), event.source.name, event.detail1))
    except Exception:  # an object gone meanwhile
        pass


for kind in ("object:state-changed:selected", "object:state-changed:focused", "object:text-changed",
             "object:property-change:accessible-name", "object:selection-changed", "focus:"):
    pyatspi.Registry.registerEventListener(on_event, kind)


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def until(condition, seconds=5):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if condition():
                return True
        except Exception:
            pass
        pump(0.1)
    return False


# ---- the X side: windows, clicks and keys ------------------------------

def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def x_window(caption, seconds=10):
    found = []
    until(lambda: found.extend(xdotool("search", "--all", "--onlyvisible", "--name", f"^{caption}$")) or found,
          seconds)
    return found[-1] if found else None


def click(window, x, y):
    xdotool("windowactivate", "--sync", window)
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
    pump(0.4)


def key(window, *keys):
    xdotool("windowactivate", "--sync", window)
    xdotool("key", "--clearmodifiers", *keys)
    pump(0.4)


def type_text(window, text):
    xdotool("windowactivate", "--sync", window)
    xdotool("type", "--delay", "30", text)
    pump(0.4)


# Button centres in the main window's client area (the button band starts
# 44 px down; buttons are 120 x 25 at lefts 20/180/340/500/660, tops 4/32).
BUTTONS = {"Dönemler": (80, 60), "Önemli Kişiler": (240, 60), "Savaşlar": (400, 60),
           "Önemli Olaylar": (560, 60), "Hakkında": (720, 60), "Padişahlar": (80, 88),
           "Devlet Teşkilatı": (240, 88), "Antlaşmalar": (400, 88), "Kronoloji": (560, 88)}

# ---- the accessible side ------------------------------------------------

def states(obj):
    return set(obj.getState().getStates())


def showing(obj):
    return pyatspi.STATE_SHOWING in states(obj)


def text_of(obj):
    return obj.queryText().getText(0, -1) if "Text" in obj.get_interfaces() else None


def descendants(obj):
    for child in obj:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    for obj in descendants(root):
        if obj.getRoleName() == role and (name is None or obj.name == name):
            return obj
    return None


def relation_targets(obj, relation):
    for r in obj.getRelationSet():
        if r.getRelationType() == relation:
            return [r.getTarget(i).name for i in range(r.getNTargets())]
    return []


# Roles that only group others may go without a name.
GROUPING = {"filler", "panel", "scroll bar"}


def walk(window, title):
    """Every control on screen has a role, and a name unless it groups."""
    nameless = []
    unknown = []
    count = 0
    for obj in descendants(window):
        if not showing(obj):
            continue
        count += 1
        role = obj.getRoleName()
        if role in ("unknown", "invalid"):
            unknown.append(obj.name)
        elif role not in GROUPING and not obj.name:
            nameless.append(role)
    check(f"{title}: every one of {count} controls on screen has a role", not unknown, unknown)
    check(f"{title}: every control on screen that is not a group has a name", not nameless, nameless)


app_pid = None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == app_pid:
                app.set_cache_mask(Atspi.Cache.NONE)   # every value read afresh
                return app
        except Exception:
            pass
    return None


def top(role, name, seconds=5):
    found = []

    def look():
        app = application()
        for w in app or []:
            if w is not None and w.getRoleName() == role and w.name == name and showing(w):
                found.append(w)
                return True
        return False

    until(look, seconds)
    return found[0] if found else None


# ---- the checks ---------------------------------------------------------

def main_window():
    main = top("frame", "Kestuva Tarihi", 15)
    if not check("the main window is a frame named by its caption", main is not None):
        return None
    walk(main, "main window")
    buttons = [b for b in descendants(main) if b.getRoleName() == "push button"]
    names = {b.name for b in buttons}
    check("the march buttons are named by their hints",
          {"Mehter marşını çal", "Mehter marşını durdur"} <= names, names)
    march = [b for b in buttons if b.name.startswith("Mehter")]
    check("the march buttons never take the focus",
          march and all(pyatspi.STATE_FOCUSABLE not in states(b) for b in march))
    bar = find(main, "status bar")
    panels = [p.name for p in bar] if bar else []
    check("the status bar exposes its two panels' texts",
          len(panels) == 2 and panels[1].startswith("Bu program ") and "katkılarıyla" in panels[1], panels)
    return main


def blocked(main):
    buttons = [b for b in descendants(main) if b.getRoleName() == "push button"]
    return all(pyatspi.STATE_SENSITIVE not in states(b) for b in buttons)


TOPICS = [  # button, window caption, table, name column, second caption, editable
    ("Dönemler", "Dönemler", "DONEM", "DONEM", "Dönem", False),
    ("Kronoloji", "Kronoloji", "KRONOLOJI", "KRONOLOJI", "Dönem", True),
    ("Önemli Olaylar", "Olaylar", "ONEMLIOLAY", "OLAY", "Açıklama", False),
    ("Savaşlar", "Savaşlar", "SAVASLAR", "SAVAS", "Açıklama", True),
    ("Antlaşmalar", "Antlaşmalar", "ANTLASMA", "ANLASMA", "Dönem", True),
    ("Önemli Kişiler", "Önemli Kişiler", "KISILER", "KISI", "Dönem", True),
    ("Devlet Teşkilatı", "Devlet Teşkilatı", "DEVLET", "DEVLET", "Dönem", True),
]


def topic_window(main_x, main, button, caption, table, column, second, editable):
    click(main_x, *BUTTONS[button])
    dialog = top("dialog", caption)
    if not check(f"{caption}: a dialog named by its caption", dialog is not None):
        return
    check(f"{caption}: modal", pyatspi.STATE_MODAL in states(dialog))
    check(f"{caption}: the main window's buttons report not enabled while it is open", blocked(main))
    walk(dialog, caption)
    entries = rows(f"SELECT {column}, ACIKLAMA FROM {table} ORDER BY rowid")
    box = find(dialog, "combo box")
    check(f"{caption}: the lookup box is a combo box named \"Seçiniz\" and labelled by that caption",
          box is not None and box.name == "Seçiniz" and relation_targets(box, pyatspi.RELATION_LABELLED_BY) == ["Seçiniz"])
    items = [i.name for i in box[0]] if box is not None and box.childCount else []
    check(f"{caption}: the lookup box's list has every entry as an item",
          sorted(items) == sorted(e[0] for e in entries), items)
    name = next((o for o in descendants(dialog)
                 if o.getRoleName() == "label" and "Text" in o.get_interfaces()), None)
    shown = text_of(name) if name else None
    first = entries[0] if table != "DEVLET" else next((e for e in entries if e[0] == shown), None)
    check(f"{caption}: the name text is named \"{second}\", labelled by it, and shows the current name",
          name is not None and name.name == second and first is not None and shown == first[0]
          and relation_targets(name, pyatspi.RELATION_LABELLED_BY) == [second], (name and name.name, shown))
    memo = find(dialog, "text", "Açıklama")
    check(f"{caption}: the memo is named \"Açıklama\" and holds the current description",
          memo is not None and first is not None and text_of(memo) == first[1].replace("\r\n", "\n"))
    if memo is not None:
        s = states(memo)
        truth = (pyatspi.STATE_EDITABLE in s, pyatspi.STATE_READ_ONLY in s)
        check(f"{caption}: the memo reports {'editable' if editable else 'read only'} before any key",
              truth == ((True, False) if editable else (False, True)), truth)
    if caption == "Savaşlar" and box is not None and len(entries) > 1:
        type_ahead(caption, dialog, box, name, entries)
    key(x_window(caption), "alt+F4")
    check(f"{caption}: closed, the main window's buttons are enabled again", until(lambda: not blocked(main)))


def type_ahead(caption, dialog, box, name, entries):
    """The lookup box has the focus: the first letter of the second entry."""
    target = entries[1][0]
    events.clear()
    type_text(x_window(caption), target[0])
    check(f"{caption}: a type-ahead shows the found entry in the box",
          until(lambda: text_of(box) == target), text_of(box))
    check(f"{caption}: ... and in the name text", text_of(name) == target, text_of(name))
    item = next((i for i in box[0] if i.name == target), None)
    check(f"{caption}: ... and selects its item in the list",
          item is not None and pyatspi.STATE_SELECTED in states(item))
    check(f"{caption}: ... and announces the new text and the chosen entry",
          until(lambda: any(e[0].startswith("object:text-changed") and e[1] == "combo box" for e in events)
                and any(e[0].startswith("object:text-changed") and e[1] == "label" for e in events)
                and any(e[0] == "object:state-changed:selected" and e[2] == target and e[3] == 1 for e in events)),
          events)
    # Closing the open list, by Esc or by Enter, gives the focus back to the box.
    for closing in ("Escape", "Return"):
        key(x_window(caption), "alt+Down")
        key(x_window(caption), "Down")
        events.clear()
        key(x_window(caption), closing)
        check(f"{caption}: closing the list by {closing} gives the focus back to the box",
              until(lambda: any(e[0] == "object:state-changed:focused" and e[1] == "combo box" and e[3] == 1
                                for e in events)), events)


def sultan_window(main_x):
    click(main_x, *BUTTONS["Padişahlar"])
    frame = top("frame", "Padişahlar")
    if not check("Padişahlar: a frame named by its caption", frame is not None):
        return
    check("Padişahlar: not modal", pyatspi.STATE_MODAL not in states(frame))
    walk(frame, "Padişahlar")
    sultans = rows("SELECT KODU, ADI, BABASI, ANNESI, DOGUMU, OLUMU, SALTANATI, ACIKLAMA FROM PADISAH ORDER BY rowid")
    grid = find(frame, "table")
    if not check("Padişahlar: the sultan list is a table", grid is not None):
        return
    t = grid.queryTable()
    cells = [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)]
    check("Padişahlar: the table holds every sultan's code and name as cells",
          cells == [[s[0], s[1]] for s in sultans], cells)
    captions = ["Babası", "Annesi", "Doğumu", "Vefati", "Saltanati"]

    def details():
        labels = {o.name: text_of(o) for o in descendants(frame)
                  if o.getRoleName() == "label" and "Text" in o.get_interfaces()}
        return [labels.get(c) for c in ["Adı"] + captions]

    def selected_row():
        return [r for r in range(t.nRows) if t.isRowSelected(r)]

    def follows(row):
        image = find(frame, "image")
        memo = find(frame, "text", "Açıklama")
        return (selected_row() == [row] and details() == list(sultans[row][1:7])
                and image is not None and image.name == sultans[row][1]
                and memo is not None and text_of(memo) == sultans[row][7])

    check("Padişahlar: the current row is selected and the details, the portrait's name and the "
          "description show it", follows(0), (selected_row(), details()))
    for caption in captions:
        value = next((o for o in descendants(frame) if o.getRoleName() == "label" and o.name == caption
                      and "Text" in o.get_interfaces()), None)
        check(f"Padişahlar: the value beside \"{caption}\" is labelled by it",
              value is not None and relation_targets(value, pyatspi.RELATION_LABELLED_BY) == [caption])
    if len(sultans) < 2:
        return
    window = x_window("Padişahlar")
    click(window, 60, 8)          # the first row: the list takes the focus
    events.clear()
    key(window, "Down")
    check("Padişahlar: Down in the list moves the selection, the details and the portrait's name",
          until(lambda: follows(1)), (selected_row(), details()))
    check("Padişahlar: ... and announces the row selected, its cell focused and the new texts",
          until(lambda: any(e[0] == "object:state-changed:selected" and e[2] == sultans[1][1] and e[3] == 1
                            for e in events)
                and any(e[0] == "object:state-changed:focused" and e[1] == "table cell" and e[3] == 1
                        for e in events)
                and any(e[0].startswith("object:text-changed") and e[1] == "label" for e in events)
                and any(e[0].startswith("object:text-changed") and e[1] == "text" for e in events)
                and any(e[0] == "object:property-change:accessible-name" and e[1] == "image" for e in events)),
          events)
    key(window, "alt+F4")


LANES = [  # caption, table, name column
    ("Padişahlar", "PADISAH", "ADI"), ("Dönemler", "DONEM", "DONEM"), ("Savaşlar", "SAVASLAR", "SAVAS"),
    ("Antlaşmalar", "ANTLASMA", "ANLASMA"), ("Önemli Olaylar", "ONEMLIOLAY", "OLAY"),
    ("Kronoloji", "KRONOLOJI", "KRONOLOJI"), ("Önemli Kişiler", "KISILER", "KISI"),
]


def timeline_window(main_x):
    """Ctrl+T: every mark an item named by its entry's name, lane and years;
    moving by keys focuses the next mark and says so."""
    key(main_x, "ctrl+t")
    frame = top("frame", "Zaman Çizelgesi", 10)
    if not check("Zaman Çizelgesi: a frame named by its caption", frame is not None):
        return
    check("Zaman Çizelgesi: not modal", pyatspi.STATE_MODAL not in states(frame))
    marks = find(frame, "list", "Zaman Çizelgesi")
    if not check("Zaman Çizelgesi: the timeline is a list named by the window's caption", marks is not None):
        return
    check("Zaman Çizelgesi: the marks are made", until(lambda: marks.childCount > 0, 15), marks.childCount)
    walk(frame, "Zaman Çizelgesi")
    items = [marks[i] for i in range(marks.childCount)]
    names = [i.name for i in items if i is not None]
    check("Zaman Çizelgesi: every mark is a list item", all(i is not None and i.getRoleName() == "list item"
                                                          for i in items))
    # "<entry's name>, <lane>, <years>", the entry's name as the file holds it.
    entries = {caption: {r[0] for r in rows(f"SELECT {column} FROM {table}")} for caption, table, column in LANES}
    unread = []
    for name in names:
        ok = False
        for caption, _, _ in LANES:
            marker = f", {caption}, "
            at = name.rfind(marker)
            if at > 0 and name[:at] in entries[caption] and any(c.isdigit() for c in name[at + len(marker):]):
                ok = True
                break
        if not ok:
            unread.append(name)
    check("Zaman Çizelgesi: every mark is named by its entry's name, its lane and its years", not unread, unread[:5])
    reigns = {r[0] for r in rows("SELECT ADI FROM PADISAH WHERE SALTANATI GLOB '*[0-9]*'")}
    shown = {n.split(", Padişahlar, saltanat ")[0] for n in names if ", Padişahlar, saltanat " in n}
    check("Zaman Çizelgesi: every sultan with a reign in the file has a reign mark", reigns <= shown,
          sorted(reigns - shown)[:5])
    window = x_window("Zaman Çizelgesi")
    if not window or len(names) < 2:
        return

    def focused():
        return [i.name for i in (marks[k] for k in range(marks.childCount))
                if i is not None and pyatspi.STATE_FOCUSED in states(i)]

    key(window, "Home")
    until(lambda: len(focused()) == 1)   # the focus reaches the bus a moment later
    start = focused()
    check("Zaman Çizelgesi: with the focus in the timeline, one mark is focused and selected",
          len(start) == 1 and any(pyatspi.STATE_SELECTED in states(marks[k]) and marks[k].name == start[0]
                                  for k in range(marks.childCount)), start)
    for keys, what in ((("ctrl+Right",), "the next mark of the lane"), (("Down",), "the nearest mark of the next lane")):
        before = focused()
        events.clear()
        key(window, *keys)
        check(f"Zaman Çizelgesi: {keys[0]} focuses {what}",
              until(lambda: focused() and focused() != before), (before, focused()))
        now = focused()
        check(f"Zaman Çizelgesi: ... and announces the focus on that mark by its name",
              until(lambda: any(e[0] == "object:state-changed:focused" and e[1] == "list item" and e[3] == 1
                                and now and e[2] == now[0] for e in events)), events[-5:])
    key(window, "alt+F4")


def about_window(main_x):
    click(main_x, *BUTTONS["Hakkında"])
    dialog = top("dialog", "Hakkinda")
    if check("Hakkinda: a modal dialog named by its caption",
             dialog is not None and pyatspi.STATE_MODAL in states(dialog)):
        walk(dialog, "Hakkinda")
        bar = find(dialog, "status bar")
        check("Hakkinda: the status bar exposes the acknowledgement",
              bar is not None and bar.childCount == 1 and bar[0].name.startswith("Bu program "))
    key(x_window("Hakkinda"), "alt+F4")


process = subprocess.Popen([program], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
app_pid = process.pid
try:
    main = main_window()
    main_x = x_window("Kestuva Tarihi")
    if main is not None and main_x:
        for topic in TOPICS:
            topic_window(main_x, main, *topic)
        about_window(main_x)
        sultan_window(main_x)
        timeline_window(main_x)
finally:
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()

print(f"{passes} passed, {failures} failed")
sys.exit(1 if failures or not passes else 0)
