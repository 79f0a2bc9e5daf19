// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "accessible.h"

#include "accessiblelists.h"
#include "dbgrid.h"
#include "dbimage.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "fieldlink.h"
#include "form.h"
#include "lookupbox.h"
#include "lookuplist.h"
#include "statusbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAccessibleWidget>
#include <QTextCursor>

using accessible::blockedByModal;

// The description memo. Its text edit is read-only until a change starts an
// edit of the row, but the memo itself is editable wherever a key would
// change it: that is what it tells. Changes made through this interface
// start the edit first, as typing does. (Outside the unnamed namespace: the
// memo lets it in by this name.)
class AccessibleMemo : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    // The role is always editable text, even while the row is not being edited; whether a change
    // is possible right now is reported by state(), not by the role.
    explicit AccessibleMemo(DBMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? memo()->toPlainText() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        // The memo counts as editable only when it can change and no modal window blocks it. A
        // block also marks it disabled. readOnly is always the opposite of editable, so the two
        // flags never disagree.
        QAccessible::State s = QAccessibleWidget::state();
        const bool blocked = blockedByModal(widget());
        const bool changeable = memo()->canChange() && !blocked;
        s.disabled = s.disabled || blocked;
        s.editable = changeable;
        s.readOnly = !changeable;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Both text interfaces are served by this object itself. The static_cast to each base
        // gives the pointer adjusted for that base, which the caller needs under multiple
        // inheritance.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const QTextCursor c = memo()->textCursor();
        // Only one selection exists, at index 0. Any other index, or no selection at all, gives
        // the empty range 0..0.
        const bool any = selectionIndex == 0 && c.hasSelection();
        *startOffset = any ? c.selectionStart() : 0;
        *endOffset = any ? c.selectionEnd() : 0;
    }
    int selectionCount() const override { return memo()->textCursor().hasSelection() ? 1 : 0; }
    // Since only one selection is kept, adding a selection replaces the current one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // The index is ignored because there is only one selection. The caret stays where it was; only
    // the anchor is dropped.
    void removeSelection(int) override
    {
        QTextCursor c = memo()->textCursor();
        c.clearSelection();
        memo()->setTextCursor(c);
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        memo()->setTextCursor(cursorOver(startOffset, endOffset));
    }
    int cursorPosition() const override { return memo()->textCursor().position(); }
    void setCursorPosition(int position) override { memo()->setTextCursor(cursorOver(position, position)); }
    QString text(int startOffset, int endOffset) const override
    {
        // QTextCursor::selectedText separates paragraphs with U+2029. Each one becomes '\n', a
        // swap of one character for one, so offsets into the returned text still match document
        // offsets.
        return cursorOver(startOffset, endOffset).selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    // The document's count includes a final paragraph separator the user never sees. For the text
    // "ab" the document reports 3, so 2 is returned.
    int characterCount() const override { return memo()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override
    {
        // The rectangle starts at the caret placed before the character. Its width is that
        // character's advance, or 1 at the end of the text or at a line break, which have no
        // glyph.
        const QTextCursor c = cursorOver(offset, offset);
        const QRect caret = memo()->cursorRect(c);
        const QChar ch = offset < characterCount() ? memo()->document()->characterAt(offset) : QChar();
        const int width = ch.isNull() || ch == QChar::ParagraphSeparator ? 1 : memo()->fontMetrics().horizontalAdvance(ch);
        // cursorRect is in viewport coordinates, so the corner is mapped from the viewport, not
        // from the memo, to reach screen coordinates.
        return {memo()->viewport()->mapToGlobal(caret.topLeft()), QSize(width, caret.height())};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The point arrives in screen coordinates; cursorForPosition wants viewport coordinates.
        return memo()->cursorForPosition(memo()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // Scrolling works by selecting the range, so the user's own selection and caret move to
        // it.
        memo()->setTextCursor(cursorOver(startIndex, endIndex));
        memo()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        // No text attributes are reported. The attribute run is the empty range at the offset
        // asked for.
        return {};
    }

    // Editable text.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    // Inserting is replacing the empty range at the offset; deleting, above, is replacing a range
    // with nothing.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        DBMemo* m = memo();
        // While a modal window blocks the memo, a change through this interface does nothing, as a
        // key press would not reach it.
        if (blockedByModal(m))
            return;
        runGuarded([m, this, startOffset, endOffset, &text] {
            // If the edit of the row cannot start, the text stays untouched.
            if (!m->startChange())
                return;
            QTextCursor c = cursorOver(startOffset, endOffset);
            c.insertText(text);
            // After insertion the cursor sits just past the new text, and the caret follows it
            // there. For example, inserting "xy" at 3 leaves the caret at 5.
            m->setTextCursor(c);
        });
    }

private:
    DBMemo* memo() const { return static_cast<DBMemo*>(widget()); }
    QTextCursor cursorOver(int from, int to) const
    {
        // A negative or too-large end means the end of the text, and the start is clamped into
        // 0..end. With 10 characters, cursorOver(-5, -1) gives anchor 0 and position 10: the whole
        // text.
        const int end = characterCount();
        if (to < 0 || to > end)
            to = end;
        QTextCursor c(memo()->document());
        c.setPosition(std::clamp(from, 0, end));
        c.setPosition(to, QTextCursor::KeepAnchor);
        return c;
    }
};

namespace {

// A window of the program: a frame, or a dialog while it is shown modally.
class AccessibleForm : public QAccessibleWidget {
public:
    explicit AccessibleForm(Form* form) : QAccessibleWidget(form, QAccessible::Window) {}

    QAccessible::Role role() const override
    {
        // The same form reads as a dialog only while it is shown modally, and as a window
        // otherwise.
        return form()->isShownModally() ? QAccessible::Dialog : QAccessible::Window;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // modal is set from isShownModally each time, so it follows the form's showing.
        s.modal = form()->isShownModally();
        return s;
    }

private:
    Form* form() const { return static_cast<Form*>(widget()); }
};

// A push button or a flat picture button. A button without a caption is
// named by its hint. While a modal window blocks its window it is not enabled
// and cannot be pressed.
class AccessibleButton : public QAccessibleWidget {
public:
    explicit AccessibleButton(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        // When no name is set, the caption is used, or the hint if the caption is empty.
        if (t == QAccessible::Name && s.isEmpty())
            s = button()->text().isEmpty() ? button()->toolTip() : button()->text();
        // A description equal to the name is dropped, so a screen reader does not read the hint
        // twice when both come from it.
        if (t == QAccessible::Description && s == text(QAccessible::Name))
            s.clear();
        return s;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // pressed follows the button's down state at the moment of asking.
        s.pressed = button()->isDown();
        s.disabled = s.disabled || blockedByModal(widget());
        return s;
    }
    QStringList actionNames() const override
    {
        // The press action comes first, ahead of the inherited actions, so it is the default one.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // animateClick shows the press and then clicks, as a real press would. It is done only
        // when the button is enabled and no modal window blocks it.
        if (button()->isEnabled() && !blockedByModal(widget()))
            button()->animateClick();
    }
    // No key binding is offered for any action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A data-aware label: a label named by its caption, its text the field's.
class AccessibleDBText : public QAccessibleWidget, public accessible::ShownText {
public:
    explicit AccessibleDBText(DBText* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        // The name comes from the caption through QAccessibleWidget, and the value from the
        // field's text.
        return t == QAccessible::Value ? label()->text() : QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The text interface is served by the ShownText base, fed by shownText() and textWidget().
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

protected:
    QString shownText() const override { return label()->text(); }
    const QWidget* textWidget() const override { return widget(); }

private:
    DBText* label() const { return static_cast<DBText*>(widget()); }
};

// The picture box: an image named by the name of the row it shows.
class AccessibleImage : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit AccessibleImage(DBImage* box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // The row's name wins when it is not empty. Otherwise the widget's own name is used.
            const QString name = rowName();
            if (!name.isEmpty())
                return name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = s.disabled || blockedByModal(widget());
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString imageDescription() const override { return text(QAccessible::Description); }
    // Size and position come from the contents rectangle, so the frame is left out. The position
    // is mapped to screen coordinates.
    QSize imageSize() const override { return box()->contentsRect().size(); }
    QPoint imagePosition() const override { return box()->mapToGlobal(box()->contentsRect().topLeft()); }

private:
    DBImage* box() const { return static_cast<DBImage*>(widget()); }
    // The field named by the box's "accessibleNameField" property.
    QString rowName() const
    {
        const QString fieldName = box()->property("accessibleNameField").toString();
        const DataSource* source = box()->dataSource();
        const Cursor* c = source ? source->cursor() : nullptr;
        // An empty name results when there is no data source, the cursor is inactive or has no
        // rows, or the field is not found.
        const Field* f = c && c->active() && c->recordCount() > 0 ? c->findField(fieldName) : nullptr;
        return f ? f->asString() : QString();
    }
};

// A picture that is part of the look (the main window's backdrop).
class AccessiblePicture : public QAccessibleWidget {
public:
    explicit AccessiblePicture(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Non-widgets and unknown classes get nullptr, so Qt asks the next factory.
    if (!object || !object->isWidgetType())
        return nullptr;
    // Controls are told apart by class name alone; each cast relies on that name belonging to the
    // matching type.
    if (className == QLatin1String("DBGrid"))
        return new accessible::AccessibleGrid(static_cast<DBGrid*>(object));
    if (className == QLatin1String("DBText"))
        return new AccessibleDBText(static_cast<DBText*>(object));
    if (className == QLatin1String("DBMemo"))
        return new AccessibleMemo(static_cast<DBMemo*>(object));
    if (className == QLatin1String("DBImage"))
        return new AccessibleImage(static_cast<DBImage*>(object));
    if (className == QLatin1String("DBLookupComboBox"))
        return new accessible::AccessibleLookupBox(static_cast<DBLookupComboBox*>(object));
    if (className == QLatin1String("DBLookupList"))
        return new accessible::AccessibleLookupList(static_cast<DBLookupList*>(object));
    if (className == QLatin1String("StatusBar"))
        return new accessible::AccessibleStatusBar(static_cast<StatusBar*>(object));
    if (className == QLatin1String("FlatButton") || className == QLatin1String("BandButton"))
        return new AccessibleButton(static_cast<QAbstractButton*>(object));
    if (className == QLatin1String("Form"))
        return new AccessibleForm(static_cast<Form*>(object));
    if (className == QLatin1String("BackdropBox"))
        return new AccessiblePicture(static_cast<QWidget*>(object));
    if (className == QLatin1String("QFrame")) {
        // A framed panel of a window of the program groups the controls on it.
        auto* frame = static_cast<QWidget*>(object);
        // Only a frame that is not itself a window, sits in a Form's window and has direct child
        // widgets becomes a pane. Any other QFrame falls through to the other factories.
        if (!frame->isWindow() && qobject_cast<Form*>(frame->window())
            && !frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            return new QAccessibleWidget(frame, QAccessible::Pane);
    }
    return nullptr;
}

// In place before any control exists, so that no control is ever given Qt's
// generic interface first.
[[maybe_unused]] const bool factoryInstalled = (installAccessibleFactory(), true);

}   // namespace

// Qt asks the factory installed last first: installed again, this one comes
// before Qt's own (which the application object installs).
void installAccessibleFactory()
{
    // Removing first keeps a single entry and moves it to the front, however often this runs.
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);
}

namespace accessible {

namespace {
// The single observer callback, or nullptr when none is set. It sees each announcement before Qt
// does.
Observer observer = nullptr;

// Whether anybody listens: without assistive technology the controls need
// no interfaces made for their announcements.
bool listening() { return observer || QAccessible::isActive(); }
}

// Replaces any earlier observer; nullptr removes it.
void setObserver(Observer o) { observer = o; }

void announce(QAccessibleEvent& event)
{
    if (observer)
        observer(&event);
    QAccessible::updateAccessibility(&event);
}

void gridChanged(DBGrid* grid)
{
    if (!listening())
        return;
    // Whatever interface the grid was given, only an AccessibleGrid is asked to announce.
    if (auto* iface = dynamic_cast<AccessibleGrid*>(QAccessible::queryAccessibleInterface(grid)))
        iface->announce();
}

void gridFocused(DBGrid* grid)
{
    if (!listening())
        return;
    // Queued until the current event is over. By then the focus may have left the grid, so it is
    // checked again before announcing.
    QMetaObject::invokeMethod(
        grid,
        [grid] {
            if (!grid->hasFocus())
                return;
            if (auto* iface = dynamic_cast<AccessibleGrid*>(QAccessible::queryAccessibleInterface(grid)))
                iface->announceFocus();
        },
        Qt::QueuedConnection);
}

void textChanged(DBText* label, const QString& before)
{
    if (!listening())
        return;
    // The update covers the label's whole text from position 0, old against new.
    QAccessibleTextUpdateEvent event(label, 0, before, label->text());
    announce(event);
}

void chosenChanged(DBLookupComboBox* box, const QString& before)
{
    if (!listening())
        return;
    // Nothing is announced when the shown text did not change.
    if (before == box->text())
        return;
    // The text change comes first, then the value change, then the list's highlight, so listeners
    // see the box's new choice before the list follows it.
    QAccessibleTextUpdateEvent text(box, 0, before, box->text());
    announce(text);
    QAccessibleValueChangeEvent value(box, box->text());
    announce(value);
    highlightChanged(box->list());
}

void highlightChanged(DBLookupList* list)
{
    if (!listening())
        return;
    if (auto* iface = dynamic_cast<AccessibleLookupList*>(QAccessible::queryAccessibleInterface(list)))
        iface->announce();
}

void listClosed(DBLookupComboBox* box)
{
    if (!listening())
        return;
    // Once the event that closed the list is over: a press elsewhere closes
    // it first and may then give the focus to the control pressed.
    QMetaObject::invokeMethod(
        box,
        [box] {
            // The focus is announced only if the box still holds the focus and its list stayed
            // closed.
            if (!box->hasFocus() || box->listVisible())
                return;
            QAccessibleEvent event(box, QAccessible::Focus);
            announce(event);
        },
        Qt::QueuedConnection);
}

void pictureChanged(DBImage* box)
{
    if (!listening())
        return;
    // The picture's name is the name of the row it shows, so a new picture is announced as a
    // change of name.
    QAccessibleEvent event(box, QAccessible::NameChanged);
    announce(event);
}

void modalityChanged(QWidget* window)
{
    if (!listening())
        return;
    // Only the disabled flag is marked as changed. Listeners read its new value from state(),
    // which asks blockedByModal.
    QAccessible::State changed;
    changed.disabled = true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* other : windows) {
        // Every visible Form other than the one whose modality changed is affected. Each of its
        // buttons gets a state change.
        if (other == window || !other->isVisible() || !qobject_cast<Form*>(other))
            continue;
        const QList<QAbstractButton*> buttons = other->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            QAccessibleStateChangeEvent event(button, changed);
            announce(event);
        }
    }
}

}
