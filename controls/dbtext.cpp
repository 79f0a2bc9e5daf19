// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbtext.h"

#include "accessible.h"
#include "layoutfont.h"

#include <QEvent>
#include <QPainter>

#include <utility>

// Every notice from the data source reaches the label only through this handler, which passes it
// on to dataEvent.
DBText::DBText(QWidget* parent)
    : QWidget(parent), link_([this](DataEvent e, int info) { dataEvent(e, info); })
{
}

void DBText::setDataField(const QString& name)
{
    link_.setFieldName(name);
    // The text is read again at once, so the label shows the new field's value without waiting for
    // a notice; refresh does nothing when the text comes out the same.
    refresh();
}

void DBText::setAutoSize(bool on)
{
    autoSize_ = on;
    // Turning autoSize off keeps the size the label has now.
    adjustBounds();
}

void DBText::setColor(const QColor& colour)
{
    color_ = colour;
    update();
}

QColor DBText::textColor() const { return palette().color(QPalette::WindowText); }

void DBText::setTextColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void DBText::dataEvent(DataEvent event, int info)
{
    switch (event) {
    case DataEvent::FieldChanged:
        // For FieldChanged, info is the index of the changed field: a change to another field
        // (bound index 3, info 5) is ignored. When no field is bound, the notice falls through and
        // the label refreshes.
        if (const Field* f = link_.field(); f && f->index() != info)
            return;
        [[fallthrough]];
    case DataEvent::ActiveChanged:
    case DataEvent::DataSetChanged:
    case DataEvent::DataSetScrolled:
    case DataEvent::RecordChanged:
        refresh();
        break;
    default:
        break;
    }
}

void DBText::refresh()
{
    const Field* f = link_.field();
    QString text = f ? f->asString() : QString();
    // An unchanged value skips the resize, the repaint and the accessibility notice, so scrolling
    // to a row with the same value costs nothing.
    if (text == text_)
        return;
    // The old text is kept so that the accessibility notice can be given the text from before the
    // change, while text_ already holds the new one.
    const QString before = std::exchange(text_, std::move(text));
    adjustBounds();
    update();
    accessible::textChanged(this, before);
}

QSize DBText::sizeHint() const
{
    // An empty label keeps the width of one space, as text measuring does.
    return textExtent(font(), text_.isEmpty() ? QStringLiteral(" ") : text_);
}

void DBText::adjustBounds()
{
    if (autoSize_)
        resize(sizeHint());
}

void DBText::changeEvent(QEvent* event)
{
    // A new font changes the measured size of the text.
    if (event->type() == QEvent::FontChange)
        adjustBounds();
    QWidget::changeEvent(event);
}

void DBText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A default-constructed color_ is invalid, so a label starts with no background fill.
    if (color_.isValid())
        p.fillRect(rect(), color_);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text_);
}
