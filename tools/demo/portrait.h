// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>

// A sultan's portrait of our own: a stylised bust in a turban under an arch,
// its colours chosen from the sultan's number, the number in a cartouche.
inline constexpr int kPortraitWidth = 120;
inline constexpr int kPortraitHeight = 150;
inline constexpr int kBoxPortraitSide = 150;   // the portrait box's size

// The portrait kPortraitHeight high; a width above kPortraitWidth widens the
// background on both sides of the figure.
QImage drawPortrait(int code, int width = kPortraitWidth);

// The picture as a Windows BMP file image, at 8 bits per pixel with a palette
// or at 24 bits per pixel.
QByteArray bmpFileImage(const QImage& image, int bitsPerPixel);

// The 8-byte portrait header some stored portraits carry in front of the BMP:
// count 1, type 0x0100 (both 16-bit little-endian), then the length of what
// follows as a 32-bit little-endian number.
QByteArray withPortraitHeader(const QByteArray& bmp);
