// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

// A flat picture button. At rest it shows only its picture (and caption) on
// its parent's face; while the pointer is over it, it gets a one-pixel raised
// frame; while it is held down, a one-pixel sunken frame, and its content moves
// one pixel right and down. It never takes the keyboard focus and shows the
// hand cursor. A click is the left button pressed and released over it.
//
// The picture ("glyph") is one image holding `glyphCount` pictures of equal
// width side by side: the first is drawn while the button is enabled, the
// second (when there is one) while it is disabled. The colour of the image's
// bottom-left pixel is drawn transparent. With a caption, the picture stands
// left of it, `kSpacing` px apart, and both together are centred. The same
// picture drawn at twice the size, when the button has one, is shown where a
// pixel has more than one device pixel.
class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Flat,
                      Raised,
                      Sunken };

    static constexpr int kSpacing = 4;

    explicit FlatButton(QWidget* parent = nullptr);

    void setGlyph(const QImage& image, int glyphCount = 1);
    // Loads the glyph from a file or resource (":/kestuva/..."); the one drawn
    // at twice the size is the file beside it ("name@2x.ext"), if any.
    void setGlyph(const QString& fileName, int glyphCount = 1);
    // The file of the glyph drawn at twice the size (same layout of pictures);
    // read the first time it is needed, on a device with more than one device
    // pixel per pixel. setGlyph() forgets it.
    void setSharpGlyph(const QString& fileName);
    // The picture drawn at twice the size in the given state (device pixel
    // ratio 2), or a null pixmap when there is none.
    QPixmap sharpGlyphFor(bool enabled) const;
    int glyphCount() const { return m_glyphCount; }
    // The picture drawn in the given state, transparency applied.
    QPixmap glyphFor(bool enabled) const;

    // The frame the button shows now.
    Look look() const;
    // Where the picture and the caption are drawn, for the current size and
    // state (the pressed offset included). Empty rects for what is absent.
    QRect glyphRect() const;
    QRect captionRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutContent(QRect* glyph, QRect* caption) const;
    void makeGlyphs(const QImage& image, QPixmap (&glyphs)[2]) const;

    QImage m_image;
    int m_glyphCount = 1;
    QPixmap m_glyphs[2];
    QString m_sharpFile;
    mutable bool m_sharpRead = false;
    mutable QPixmap m_sharpGlyphs[2];
    bool m_hovered = false;
};
