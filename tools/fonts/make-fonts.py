#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Writes the "MS Sans Serif" faces the program's windows are drawn with.

The free "MS Sans Serif" of Debian's fonts-wine holds three strikes (13, 16 and
20 pixel cells) in one file, regular only, and no outlines. This script writes
one file per strike and weight: the regular strike as it is, and a bold one
made as the desktop's raster fonts make bold, every glyph one pixel wider,
drawn once more one pixel to the right, its advance one pixel more.

Each file also gets outlines made of its strike's pixels, each pixel a square,
each advance the strike's: at the strike's own size the bitmaps are drawn, pixel
for pixel as before; on a screen of 2 device pixels per pixel the outlines are,
exactly twice the strike, and at 1.5 evenly one and a half. With outlines the
files are scalable, so each cell is a family of its own ("MS Sans Serif 13px"),
regular and bold its two styles.

Usage: tools/fonts/make-fonts.py [SOURCE.ttf] [OUTPUT-DIR]
Needs python3-fonttools (run it with Debian's /usr/bin/python3); the files are
kept in controls/fonts/ (LGPL-2.1+, as their source).
"""
import os
import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.BitmapGlyphMetrics import SmallGlyphMetrics
from fontTools.ttLib.tables.E_B_D_T_ import ebdt_bitmap_format_2

SOURCE = "/usr/share/wine/fonts/ms_sans_serif.ttf"
PIXEL = 64   # font units to a pixel of a strike


def small_metrics(m):
    s = SmallGlyphMetrics()
    s.height, s.width = m.height, m.width
    s.BearingX, s.BearingY, s.Advance = m.horiBearingX, m.horiBearingY, m.horiAdvance
    return s


def embolden(glyph, metrics):
    """A glyph one pixel wider: each row or-ed with itself one pixel to the right."""
    # Image formats 2 and 5 hold the pixels bit-aligned: row after row, most
    # significant bit first, rows not padded.
    bits = int.from_bytes(glyph.imageData, "big")
    total = len(glyph.imageData) * 8
    w, h = metrics.width, metrics.height
    width = w + 1
    out = 0
    for r in range(h):
        row = (bits >> (total - (r + 1) * w)) & ((1 << w) - 1) if w else 0
        row <<= 1                     # one pixel wider, at the right
        row |= row >> 1               # drawn again one pixel to the right
        out = (out << width) | row
    pad = (-h * width) % 8
    out <<= pad
    new = ebdt_bitmap_format_2(b"", None)
    new.metrics = SmallGlyphMetrics()
    new.metrics.height = h
    new.metrics.width = width
    new.metrics.BearingX = metrics.BearingX
    new.metrics.BearingY = metrics.BearingY
    new.metrics.Advance = metrics.Advance + 1
    new.imageData = out.to_bytes((h * width + pad) // 8, "big")
    return new


def rows(glyph, metrics):
    """The glyph's rows of pixels, each an int, most significant bit leftmost."""
    bits = int.from_bytes(glyph.imageData, "big")
    total = len(glyph.imageData) * 8
    w, h = metrics.width, metrics.height
    return [(bits >> (total - (r + 1) * w)) & ((1 << w) - 1) if w else 0 for r in range(h)]


def outline(glyph, metrics, unit, glyph_set):
    """The glyph's pixels as squares of UNIT font units: a rectangle for each
    run of pixels in a row, stretched down over the rows that repeat it."""
    w = metrics.width
    open_runs = {}     # (start, end) -> first row
    rects = []
    for r, row in enumerate(rows(glyph, metrics) + [0]):
        runs = set()
        x = 0
        while x < w:
            if row >> (w - 1 - x) & 1:
                start = x
                while x < w and row >> (w - 1 - x) & 1:
                    x += 1
                runs.add((start, x))
            else:
                x += 1
        for run in [run for run in open_runs if run not in runs]:
            rects.append((run, open_runs.pop(run), r))
        for run in runs:
            open_runs.setdefault(run, r)
    pen = TTGlyphPen(glyph_set)
    for (start, end), first, last in sorted(rects, key=lambda rect: (rect[1], rect[0])):
        left, right = (metrics.BearingX + start) * unit, (metrics.BearingX + end) * unit
        top, bottom = (metrics.BearingY - first) * unit, (metrics.BearingY - last) * unit
        # Clockwise: the outer contour of a TrueType glyph.
        pen.moveTo((left, bottom))
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, bottom))
        pen.closePath()
    return pen.glyph()


def add_outlines(font, strike, data):
    """Outlines made of the strike's pixels, the font's units PIXEL to a pixel.

    At the strike's own size the embedded bitmaps are drawn, as before; at any
    other size (a screen of 1.5 or 2 device pixels per pixel) the outlines are:
    each pixel a square of the scale's size, each advance the strike's,
    scaled, so that text keeps the strike's shapes and spacing."""
    ppem = strike.bitmapSizeTable.ppemY
    hori = strike.bitmapSizeTable.hori
    unit = PIXEL
    old_upm = font["head"].unitsPerEm
    font["head"].unitsPerEm = ppem * unit
    glyf, hmtx = font["glyf"], font["hmtx"]
    empty = TTGlyphPen(None).glyph()
    constant = {}
    for sub in strike.indexSubTables:
        for name in sub.names:
            if sub.indexFormat in (2, 5):
                constant[name] = small_metrics(sub.metrics)
    for name in font.getGlyphOrder():
        glyph = data.get(name) if hasattr(data, "get") else (data[name] if name in data else None)
        if glyph is None:
            glyf[name] = empty
            advance, _ = hmtx[name]
            hmtx[name] = (round(advance * ppem / old_upm) * unit, 0)
            continue
        metrics = constant.get(name) or glyph.metrics
        glyf[name] = outline(glyph, metrics, unit, glyf)
        glyf[name].recalcBounds(glyf)
        lsb = glyf[name].xMin if glyf[name].numberOfContours else 0
        hmtx[name] = (metrics.Advance * unit, lsb)
    ascent, descent = hori.ascender * unit, -hori.descender * unit
    font["hhea"].ascent, font["hhea"].descent, font["hhea"].lineGap = ascent, -descent, 0
    os2 = font["OS/2"]
    os2.usWinAscent, os2.usWinDescent = ascent, descent
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
    os2.recalcAvgCharWidth(font)   # in the new units (the source's was in its own)


def one_strike(source, index, bold):
    font = TTFont(source)
    font.recalcTimestamp = False   # the source's dates: the same files on every run
    eblc, ebdt = font["EBLC"], font["EBDT"]
    strike = eblc.strikes[index]
    data = ebdt.strikeData[index]
    eblc.strikes = [strike]
    ebdt.strikeData = [data]
    if "EBSC" in font:
        del font["EBSC"]
    ppem = strike.bitmapSizeTable.ppemY
    if bold:
        # Every glyph in variable metrics (index format 1, image format 2), emboldened.
        for sub in strike.indexSubTables:
            constant = getattr(sub, "metrics", None) if sub.indexFormat in (2, 5) else None
            for name in sub.names:
                glyph = data[name]
                metrics = small_metrics(constant) if constant is not None else glyph.metrics
                data[name] = embolden(glyph, metrics)
            if sub.indexFormat != 1:
                sub.__class__ = type(strike.indexSubTables[0])
                sub.indexFormat = 1
                for attr in ("metrics", "imageSize"):
                    if hasattr(sub, attr):
                        delattr(sub, attr)
            sub.imageFormat = 2
        font["OS/2"].usWeightClass = 700
        font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0x40) | 0x20
        font["head"].macStyle |= 1
    add_outlines(font, strike, data)
    # A family per cell, its two weights styles of it: the files hold
    # outlines now, so they are scalable, and one family of three scalable
    # files would be one face at every size.
    family = "MS Sans Serif %dpx" % ppem
    style = "Bold" if bold else "Medium"
    for record in font["name"].names:
        if record.nameID == 1:
            record.string = family
        elif record.nameID == 2:
            record.string = style
        elif record.nameID == 4:
            record.string = family + (" Bold" if bold else "")
        elif record.nameID == 6:
            record.string = "MSSansSerif%dpx-%s" % (ppem, style)
    return font, ppem


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "controls", "fonts")
    os.makedirs(out, exist_ok=True)
    for index in range(len(TTFont(source)["EBLC"].strikes)):
        for bold in (False, True):
            font, ppem = one_strike(source, index, bold)
            name = os.path.join(out, "mssansserif-%d%s.ttf" % (ppem, "-bold" if bold else ""))
            font.save(name)
            print(name)


if __name__ == "__main__":
    main()
