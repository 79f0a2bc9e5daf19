// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dbmemo.h"

#include "error.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

namespace {

QString toShownText(QString stored)
{
    // CR LF is replaced first so that it becomes one break: "a\r\nb\rc" becomes "a\nb\nc".
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(u'\r', u'\n');
    return stored;
}

QString toStoredText(QString shown)
{
    // Unicode separators become LF first, then every LF becomes CR LF: "a\nb" becomes "a\r\nb".
    shown.replace(QChar::ParagraphSeparator, u'\n');
    shown.replace(QChar::LineSeparator, u'\n');
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return shown;
}

bool isPrintable(const QKeyEvent* event)
{
    // Any Ctrl, Alt or Meta chord counts as a command, not typing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Keys that change the text of an editable memo.
bool changesText(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    // Paste and cut count as changes whatever keys the platform binds to them.
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || isPrintable(event);
}

}   // namespace

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent), link_([this](DataEvent e, int info) { dataEvent(e, info); })
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setBorder(true);
    document()->setDocumentMargin(2);
    // Only edits count as modifications: showText sets loading_ around its own setPlainText.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            modified_ = true;
    });
    // Nothing is loaded yet, so the memo starts read-only.
    updateEditable();
}

void DBMemo::setDataField(const QString& name)
{
    link_.setFieldName(name);
    dataChange();
}

void DBMemo::setReadOnly(bool on)
{
    readOnly_ = on;
    updateEditable();
}

QColor DBMemo::color() const { return palette().color(QPalette::Base); }

void DBMemo::setColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

QColor DBMemo::textColor() const { return palette().color(QPalette::Text); }

void DBMemo::setTextColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

bool DBMemo::hasBorder() const { return frameShape() != QFrame::NoFrame; }

void DBMemo::setBorder(bool on)
{
    setFrameStyle(on ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

// ---- showing ---------------------------------------------------------------

void DBMemo::dataEvent(DataEvent event, int info)
{
    switch (event) {
    case DataEvent::FieldChanged:
        // updating_ skips the FieldChanged caused by the memo's own write.
        if (updating_)
            return;
        // A change to another field is ignored; with no field bound the memo reloads anyway.
        if (const Field* f = link_.field(); f && f->index() != info)
            return;
        dataChange();
        break;
    case DataEvent::ActiveChanged:
    case DataEvent::DataSetChanged:
    case DataEvent::DataSetScrolled:
    case DataEvent::RecordChanged:
        dataChange();
        break;
    case DataEvent::UpdateState:
        updateEditable();
        break;
    case DataEvent::UpdateRecord:
        updateData();
        break;
    case DataEvent::CheckBrowseMode:
        break;
    }
}

void DBMemo::dataChange()
{
    // loaded_ is cleared so that loadMemo reads again; modified_ is cleared after it, dropping
    // typed text.
    loaded_ = false;
    loadMemo();
    modified_ = false;
}

void DBMemo::loadMemo()
{
    // Once loaded, the text is read again only after dataChange clears loaded_.
    if (loaded_)
        return;
    if (const Field* f = link_.field()) {
        const QString text = toShownText(f->asString());
        if (f->readError()) {
            // A description that cannot be read is not shown as an empty
            // one that could be typed over: not loaded, and its error
            // reported once the window has followed the cursor.
            showText(QString());
            if (std::optional<Error> unreadable = f->takeReadError())
                reportAfterNotice(*unreadable);
        } else if (text.size() > capacity_) {
            showText(QStringLiteral("(Text exceeds memo capacity)"));
        } else {
            showText(text);
            loaded_ = true;
        }
    } else {
        showText(QString());
    }
    // Whether the memo can be edited depends on loaded_, so it is recomputed after every load.
    updateEditable();
}

// Replaces the shown text only when it differs, so that the caret and the
// selection stay where they are when a row is loaded again unchanged.
void DBMemo::showText(const QString& text)
{
    if (toPlainText() == text)
        return;
    loading_ = true;
    setPlainText(text);
    loading_ = false;
}

void DBMemo::updateEditable()
{
    // Editing needs all three: not read-only, text loaded, and the link's row in editing.
    const bool editable = !readOnly_ && loaded_ && link_.editing();
    // When nothing changes, the interaction flags are left as they are.
    if (QPlainTextEdit::isReadOnly() == !editable)
        return;
    QPlainTextEdit::setReadOnly(!editable);
    // Read-only text can still be selected with the mouse and the keyboard, so it can be copied.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void DBMemo::updateData()
{
    // Nothing is written when nothing was typed since the last load or write.
    if (!modified_)
        return;
    Field* f = link_.field();
    if (!f)
        return;
    updating_ = true;
    try {
        f->setValue(toStoredText(toPlainText()));
    } catch (...) {
        // updating_ is cleared on any failure and the error passes on; modified_ stays, so the
        // typed text is kept.
        updating_ = false;
        throw;
    }
    updating_ = false;
    modified_ = false;
}

// ---- editing ---------------------------------------------------------------

bool DBMemo::canChange() const
{
    const Cursor* c = link_.cursor();
    // The same conditions as editing, but asked of the cursor, before any edit has begun.
    return !readOnly_ && loaded_ && c && c->canModify();
}

bool DBMemo::startChange()
{
    if (!canChange())
        return false;
    // The result is true only if edit() succeeded and updateEditable then made the text writable:
    // edit() returning true while the link reports no editing still gives false.
    const bool editing = link_.dataSource()->edit();
    updateEditable();
    return editing && !QPlainTextEdit::isReadOnly();
}

void DBMemo::keyPressEvent(QKeyEvent* event)
{
    // Text that was not loaded takes no change keys. Navigation and selection keys still reach the
    // text edit.
    if (!loaded_) {
        // A text that could not be shown is loaded again on Enter; nothing
        // else changes it.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            loadMemo();
            event->accept();
            return;
        }
        if (changesText(event)) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Esc reloads the field, dropping what was typed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dataChange();
        event->accept();
        return;
    }
    // The first changing key starts editing; if that is refused, the key is swallowed.
    if (changesText(event) && !startChange()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
    // Leaving the memo for another control hands the text to the row; the
    // window losing activation (a message box, closing) does not.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        try {
            updateData();
        } catch (const Error&) {
            // The refocus is queued until the current focus change is over, and the base handler
            // still runs before the error leaves the event.
            QMetaObject::invokeMethod(
                this, [this] { setFocus(Qt::OtherFocusReason); },
                Qt::QueuedConnection);
            QPlainTextEdit::focusOutEvent(event);
            throw;
        }
    }
    QPlainTextEdit::focusOutEvent(event);
}

void DBMemo::cut()
{
    // Each command acts only when it would change something and editing could be started, so an
    // empty command never puts the row into editing.
    if (textCursor().hasSelection() && startChange())
        QPlainTextEdit::cut();
}

namespace {
bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}
}

void DBMemo::paste()
{
    if (clipboardHasText() && startChange())
        QPlainTextEdit::paste();
}

void DBMemo::undo()
{
    if (document()->isUndoAvailable() && startChange())
        QPlainTextEdit::undo();
}

void DBMemo::clearSelected()
{
    if (textCursor().hasSelection() && startChange())
        textCursor().removeSelectedText();
}

void DBMemo::contextMenuEvent(QContextMenuEvent* event)
{
    // The states are read once, before the menu is built.
    const bool changeable = canChange();
    const bool selection = textCursor().hasSelection();
    QMenu menu(this);
    auto command = [this](void (DBMemo::*slot)()) {
        // Each changing command runs through runGuarded; Copy and Select All do not.
        return [this, slot] { runGuarded([this, slot] { (this->*slot)(); }); };
    };
    menu.addAction(QStringLiteral("&Undo"), this, command(&DBMemo::undo))
        ->setEnabled(changeable && document()->isUndoAvailable());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Cu&t"), this, command(&DBMemo::cut))->setEnabled(changeable && selection);
    // Copy needs only a selection, so it also works on read-only text.
    menu.addAction(QStringLiteral("&Copy"), this, &QPlainTextEdit::copy)->setEnabled(selection);
    menu.addAction(QStringLiteral("&Paste"), this, command(&DBMemo::paste))
        ->setEnabled(changeable && clipboardHasText());
    menu.addAction(QStringLiteral("&Delete"), this, command(&DBMemo::clearSelected))
        ->setEnabled(changeable && selection);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select &All"), this, &QPlainTextEdit::selectAll)
        ->setEnabled(!document()->isEmpty());
    // exec blocks until an action is chosen or the menu closes.
    menu.exec(event->globalPos());
}
