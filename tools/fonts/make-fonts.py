#!/usr/bin/python3
"""Writes the bitmap "MS Sans Serif" faces the program's windows are drawn with.

The free "MS Sans Serif" of Debian's fonts-wine holds three strikes (13, 16 and
20 pixel cells) in one file, regular only. Qt registers a bitmap font file at
its first strike alone and synthesises no bold for bitmap faces, so this script
writes one file per strike and weight: the regular strike as it is, and a bold
one made as the desktop's raster fonts make bold, every glyph one pixel wider,
drawn once more one pixel to the right, its advance one pixel more.

Usage: tools/fonts/make-fonts.py [SOURCE.ttf] [OUTPUT-DIR]
Needs python3-fonttools; the files are kept in controls/fonts/ (LGPL-2.1+, as
their source).
"""
import copy
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.BitmapGlyphMetrics import SmallGlyphMetrics
from fontTools.ttLib.tables.E_B_D_T_ import ebdt_bitmap_format_2

SOURCE = "/usr/share/wine/fonts/ms_sans_serif.ttf"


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


def one_strike(source, index, bold):
    font = TTFont(source)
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
        for record in font["name"].names:
            if record.nameID == 2:
                record.string = "Bold"
            elif record.nameID == 4:
                record.string = "MS Sans Serif Bold"
            elif record.nameID == 6:
                record.string = "ms_sans_serif-Bold"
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
