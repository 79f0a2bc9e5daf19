// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "flatbutton.h"

#include "bevel.h"
#include "sharppicture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// The picture with the colour of its bottom-left pixel made transparent.
QImage withTransparentCorner(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Both sides are ORed with full alpha, so pixels are compared by RGB only: a pixel 0x80c0c0c0
    // matches a corner of 0xffc0c0c0.
    const QRgb key = image.pixel(0, image.height() - 1) | 0xff000000u;
    for (int y = 0; y < image.height(); ++y) {
        // ARGB32 has 32 bits per pixel, so each scan line can be read as QRgb values.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xff000000u) == key)
                line[x] = 0;
    }
    return image;
}

}   // namespace

FlatButton::FlatButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FlatButton::setGlyph(const QImage& image, int glyphCount)
{
    m_image = image;
    // 0 becomes 1 and 7 becomes 4.
    m_glyphCount = std::clamp(glyphCount, 1, 4);
    // makeGlyphs divides by m_glyphCount, so the count has to be set first.
    makeGlyphs(image, m_glyphs);
    // This drops any earlier sharp picture; the file-name overload sets the new one only after
    // this call.
    setSharpGlyph(QString());
    // sizeHint depends on the glyph size.
    updateGeometry();
    update();
}

void FlatButton::setGlyph(const QString& fileName, int glyphCount)
{
    setGlyph(QImage(fileName), glyphCount);
    setSharpGlyph(sharppicture::twiceSizeName(fileName));
}

void FlatButton::setSharpGlyph(const QString& fileName)
{
    m_sharpFile = fileName;
    m_sharpRead = false;
    m_sharpGlyphs[0] = m_sharpGlyphs[1] = QPixmap();
    update();
}

QPixmap FlatButton::sharpGlyphFor(bool enabled) const
{
    // The flag is set before reading, so a missing or unreadable file is tried only once until
    // setSharpGlyph is called again.
    if (!m_sharpRead && !m_sharpFile.isEmpty()) {
        m_sharpRead = true;
        QImage sharp(m_sharpFile);
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            makeGlyphs(sharp, m_sharpGlyphs);
        }
    }
    return m_sharpGlyphs[enabled ? 0 : 1];
}

void FlatButton::makeGlyphs(const QImage& image, QPixmap (&glyphs)[2]) const
{
    glyphs[0] = glyphs[1] = QPixmap();
    if (image.isNull())
        return;
    const QImage clear = withTransparentCorner(image);
    // Integer division drops leftover columns: a strip 67 px wide holding 3 pictures gives three
    // 22 px pictures, and the last column is not used.
    const int w = clear.width() / m_glyphCount;
    glyphs[0] = QPixmap::fromImage(clear.copy(0, 0, w, clear.height()));
    // Only the first two pictures are taken from the strip.
    if (m_glyphCount >= 2) {
        glyphs[1] = QPixmap::fromImage(clear.copy(w, 0, w, clear.height()));
    } else {
        QStyleOption option;
        option.initFrom(this);
        // With a single picture, the style derives the disabled look from the enabled one.
        glyphs[1] = style()->generatedIconPixmap(QIcon::Disabled, glyphs[0], &option);
    }
    // Both pictures take the source image's ratio, so the pictures cut from a ratio-2 image keep
    // ratio 2.
    for (QPixmap& glyph : glyphs)
        glyph.setDevicePixelRatio(image.devicePixelRatio());
}

QPixmap FlatButton::glyphFor(bool enabled) const { return m_glyphs[enabled ? 0 : 1]; }

FlatButton::Look FlatButton::look() const
{
    // Pressed wins over hover, and a disabled button under the pointer stays flat.
    if (isDown())
        return Look::Sunken;
    if (m_hovered && isEnabled())
        return Look::Raised;
    return Look::Flat;
}

void FlatButton::layoutContent(QRect* glyph, QRect* caption) const
{
    const QSize glyphSize = m_glyphs[0].isNull() ? QSize(0, 0) : m_glyphs[0].size();
    const QString caption_ = text();
    const QFontMetrics metrics = fontMetrics();
    const QSize textSize = caption_.isEmpty()
        ? QSize(0, 0)
        : QSize(metrics.horizontalAdvance(caption_), metrics.height());
    int total = glyphSize.width() + textSize.width();
    if (glyphSize.width() > 0 && textSize.width() > 0)
        total += kSpacing;
    // Centred, the odd pixel going to the left side; offsets may be negative
    // when the content is larger than the button (it is then cut equally).
    const int left = (width() - total + 1) / 2;
    const int shift = isDown() ? 1 : 0;
    *glyph = glyphSize.isEmpty()
        ? QRect()
        : QRect(QPoint(left + shift, (height() - glyphSize.height() + 1) / 2 + shift), glyphSize);
    // The spacing is added only after a glyph, matching how total was summed.
    const int textLeft = glyphSize.width() > 0 ? left + glyphSize.width() + kSpacing : left;
    *caption = textSize.isEmpty()
        ? QRect()
        : QRect(QPoint(textLeft + shift, (height() - textSize.height() + 1) / 2 + shift), textSize);
}

QRect FlatButton::glyphRect() const
{
    QRect glyph, caption;
    layoutContent(&glyph, &caption);
    return glyph;
}

QRect FlatButton::captionRect() const
{
    QRect glyph, caption;
    layoutContent(&glyph, &caption);
    return caption;
}

QSize FlatButton::sizeHint() const
{
    const QSize glyphSize = m_glyphs[0].size();
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    const int gap = glyphSize.width() > 0 && textWidth > 0 ? kSpacing : 0;
    // For a 16x16 glyph and a caption 40 px wide and 15 px high: 16 + 4 + 40 + 8 = 68 wide and
    // max(16, 15) + 6 = 22 high.
    return QSize(glyphSize.width() + gap + textWidth + 8,
                 std::max(glyphSize.height(), fontMetrics().height()) + 6);
}

void FlatButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    switch (look()) {
    case Look::Raised: drawEdge(p, r, light, shadow); break;
    // The same edge with the light and dark colours swapped gives the sunken look.
    case Look::Sunken: drawEdge(p, r, shadow, light); break;
    case Look::Flat: break;
    }

    QRect glyph, caption;
    layoutContent(&glyph, &caption);
    if (!glyph.isNull()) {
        // The device painted on: the screen, or an image the button is rendered into.
        const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : p.device();
        const bool dense = device && device->devicePixelRatioF() > 1;
        const QPixmap sharp = dense ? sharpGlyphFor(isEnabled()) : QPixmap();
        if (!sharp.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The sharp picture is scaled into the rect of the normal glyph, with smoothing.
            p.drawPixmap(glyph, sharp);
            p.restore();
        } else {
            p.drawPixmap(glyph.topLeft(), glyphFor(isEnabled()));
        }
    }
    if (!caption.isNull()) {
        p.setFont(font());
        // A disabled button draws its caption in the Disabled colour group.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

void FlatButton::enterEvent(QEnterEvent* event)
{
    // look() reads this, so the frame is repainted on entering.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatButton::changeEvent(QEvent* event)
{
    // Enabling or disabling changes the frame and the glyph drawn; a font change moves the
    // caption.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}
