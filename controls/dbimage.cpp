// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbimage.h"

#include "accessible.h"
#include "error.h"
#include "portrait.h"
#include "portraitcache.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <utility>

namespace {

bool isShiftKey(const QKeyEvent* e, int key)
{
    // Keypad is masked out so numeric-pad Insert and Delete count; the rest must be exactly Shift,
    // so Ctrl+Shift+Delete does not match.
    return e->key() == key && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool isCtrlKey(const QKeyEvent* e, int key)
{
    // Likewise exactly Ctrl, keypad or not.
    return e->key() == key && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

}   // namespace

DBImage::DBImage(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(2);
    // TabFocus alone gives no focus on click; mousePressEvent takes it for the left button.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DBImage::setDataSource(DataSource* source)
{
    if (link_.dataSource() == source)
        return;
    link_.setDataSource(source, false);
    // The picture is read at once, so a reader error comes out of this call.
    loadPicture();
}

void DBImage::setDataField(const QString& name)
{
    link_.setFieldName(name);
    loadPicture();
}

Field* DBImage::field() const { return link_.field(); }

QSize DBImage::pictureBound() const
{
    // A contents area of 100×80 at a pixel ratio of 1.5 gives a bound of 150×120.
    return (QSizeF(contentsRect().size()) * devicePixelRatioF()).toSize();
}

void DBImage::loadPicture()
{
    // Everything is cleared before any read, so a reader that throws leaves the box empty with no
    // pending change.
    picture_ = QImage();
    pasted_ = QImage();
    modified_ = false;
    emptiedByCut_ = false;
    update();
    const Field* f = field();
    if (!f)
        return;
    // A value that cannot be read shows no picture, and the row takes no
    // new one (its cursor allows no change); the error is reported once the
    // window has followed the cursor, not raised, so that a window made on
    // such a row is made all the same.
    if (std::optional<Error> unreadable = f->takeReadError())
        reportAfterNotice(*unreadable);
    else if (!f->isNull())
        picture_ = PortraitCache::shared().picture(f->asBytes(), pictureBound());
}

QImage DBImage::fullPicture() const
{
    // Null whenever nothing is shown, including after a cut, even though the field still holds the
    // old picture.
    if (picture_.isNull())
        return {};
    if (modified_)
        return pasted_;
    const Field* f = field();
    // An unmodified picture is read again from the field at full size, not taken from the reduced
    // one.
    return f && !f->isNull() ? portrait::read(f->asBytes()) : QImage();
}

void DBImage::reload()
{
    // The accessibility notice goes out before loading, so it is sent even when the load fails.
    accessible::pictureChanged(this);
    try {
        loadPicture();
    } catch (const Error& e) {
        // A reader error caught here is reported after the notice instead of leaving the data
        // event.
        reportAfterNotice(e);
    }
}

void DBImage::dataEvent(DataEvent event, int info)
{
    switch (event) {
    case DataEvent::ActiveChanged:
    case DataEvent::DataSetChanged:
    case DataEvent::DataSetScrolled:
    case DataEvent::RecordChanged:
        reload();
        break;
    case DataEvent::FieldChanged: {
        const Field* f = field();
        // writing_ skips the FieldChanged that updateData's own write causes; other fields'
        // changes are ignored.
        if (!writing_ && f && f->index() == info)
            reload();
        break;
    }
    case DataEvent::UpdateRecord:
        updateData();
        break;
    case DataEvent::UpdateState:
    case DataEvent::CheckBrowseMode:
        update();
        break;
    }
}

void DBImage::updateData()
{
    if (!modified_)
        return;
    Field* f = field();
    if (!f)
        return;
    // An empty result, as for a cut, is stored as a null value.
    const QByteArray bmp = portrait::write(pasted_);
    writing_ = true;
    try {
        f->setValue(bmp.isEmpty() ? QVariant() : QVariant(bmp));
    } catch (...) {
        // writing_ is cleared on any failure and the error passes on; modified_ and pasted_ stay,
        // so the change is kept for another try.
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified_ = false;
    pasted_ = QImage();   // the field holds it now
}

// Starts editing the row when changes are allowed; whether it is being edited.
bool DBImage::startEditing()
{
    const Field* f = field();
    // Without a field or a modifiable cursor no editing is started and the cut or paste does
    // nothing.
    if (!f || !f->cursor()->canModify())
        return false;
    return link_.dataSource()->edit();
}

void DBImage::copyToClipboard()
{
    if (field())
        QApplication::clipboard()->setImage(fullPicture());
}

void DBImage::cutToClipboard()
{
    // A second cut before the change is handed over is ignored, so it does not overwrite the
    // clipboard with an empty picture.
    if (emptiedByCut_ || !startEditing())
        return;
    // The picture is copied before it is cleared.
    copyToClipboard();
    picture_ = QImage();
    pasted_ = QImage();
    emptiedByCut_ = true;
    modified_ = true;
    update();
}

void DBImage::pasteFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage() || !startEditing())
        return;
    // The paste is kept whole in pasted_; only a reduced copy is shown.
    pasted_ = qvariant_cast<QImage>(data->imageData());
    picture_ = portrait::reduced(pasted_, pictureBound());
    emptiedByCut_ = false;
    modified_ = true;
    update();
}

void DBImage::keyPressEvent(QKeyEvent* event)
{
    // The fixed Ctrl/Shift+Insert and Shift+Delete combinations and the platform's standard
    // sequences lead to the same commands.
    if (isCtrlKey(event, Qt::Key_Insert) || event->matches(QKeySequence::Copy))
        copyToClipboard();
    else if (isShiftKey(event, Qt::Key_Delete) || event->matches(QKeySequence::Cut))
        cutToClipboard();
    else if (isShiftKey(event, Qt::Key_Insert) || event->matches(QKeySequence::Paste))
        pasteFromClipboard();
    else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        loadPicture();
    else
        return QFrame::keyPressEvent(event);
    event->accept();
}

void DBImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

void DBImage::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
}

void DBImage::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
    // Losing the focus to window deactivation or a popup hands nothing over; only a real move to
    // another control does.
    if (!modified_ || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        updateData();
    } catch (const Error& e) {
        // The change stays here: back to the box, and the error is shown once
        // the focus change is over.
        setFocus(Qt::OtherFocusReason);
        QMetaObject::invokeMethod(
            this, [e] { throw e; }, Qt::QueuedConnection);
    }
}

void DBImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect inner = contentsRect();
    p.fillRect(rect(), palette().color(QPalette::Base));
    // A bound but inactive source shows the object's name in parentheses instead of a picture.
    if (link_.dataSource() && !link_.active()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(inner, Qt::AlignCenter, QStringLiteral("(%1)").arg(objectName()));
    } else if (!picture_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(inner, picture_);
    }
    // The focus rectangle follows the window's focus widget, so it stays while the window is
    // inactive.
    if (window()->focusWidget() == this) {
        p.setPen(QPen(palette().color(QPalette::Shadow), 1));
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
    // The frame is drawn last, over the fill.
    drawFrame(&p);
}
