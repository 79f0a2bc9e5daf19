// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "accessiblelists.h"

#include "accessible.h"

#include "dbgrid.h"
#include "fieldlink.h"
#include "lookupbox.h"
#include "lookuplist.h"
#include "statusbar.h"

#include <QApplication>
#include <QLocale>

namespace accessible {

// True only while some modal widget is active, the widget is non-null, and that modal is neither
// the widget's own window nor one of its ancestors. A grid in the main window is blocked while a
// dialog is modal over it; a grid inside that dialog is not.
bool blockedByModal(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && widget && modal != widget->window() && !modal->isAncestorOf(widget);
}

// ---- ShownText ----------------------------------------------------------

void ShownText::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
}

// A negative or too large end means the end of the text, and the start is clamped into 0..end.
// With "Adana", text(2, -1) gives "ana", and text(4, 2) clamps the start to 2 and gives "".
QString ShownText::text(int startOffset, int endOffset) const
{
    const QString all = shownText();
    if (endOffset < 0 || endOffset > all.size())
        endOffset = int(all.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

// The text is laid out as one line from textOrigin(): x is the width of the characters before the
// offset, and the box is one character wide and one font height tall. The offset just past the
// last character gets an empty rect.
QRect ShownText::characterRect(int offset) const
{
    const QString all = shownText();
    if (offset < 0 || offset >= all.size())
        return {};
    const QFontMetrics metrics = textWidget()->fontMetrics();
    const QPoint at = textOrigin() + QPoint(metrics.horizontalAdvance(all.left(offset)), 0);
    return {textWidget()->mapToGlobal(at), QSize(metrics.horizontalAdvance(all.at(offset)), metrics.height())};
}

// Measures ever longer prefixes until one is wider than x, so the answer is the first character
// whose right edge lies past the point. A point left of the origin or past the last character
// gives -1.
int ShownText::offsetAtPoint(const QPoint& point) const
{
    const QString all = shownText();
    const QFontMetrics metrics = textWidget()->fontMetrics();
    const int x = textWidget()->mapFromGlobal(point).x() - textOrigin().x();
    for (int i = 0; i < all.size(); ++i)
        if (x < metrics.horizontalAdvance(all.left(i + 1)))
            return x < 0 ? -1 : i;
    return -1;
}

// No attributes are kept, so the run is collapsed onto the offset itself.
QString ShownText::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

// ---- entries ------------------------------------------------------------

namespace {

// One entry of an owner: a cell of the grid, an item of a list, a panel of a
// status bar. It reads everything from its owner each time it is asked.
class Item : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Holds a bare pointer to its owner. This relies on the owner's destructor deleting every Item
    // it registered, so no Item outlives it.
    Item(ItemOwner* owner, int row, int column) : owner_(owner), row_(row), column_(column) {}

    // Checked against the owner's current counts, so a cell made for row 12 becomes invalid once
    // the cursor holds 12 records or fewer. Negative positions need no check, because item() never
    // makes them.
    bool isValid() const override
    {
        return owner_->ownerInterface()->isValid() && row_ < owner_->itemRows()
            && column_ < owner_->itemColumns();
    }
    // An entry has no object of its own. Qt knows it only by the Id that ItemOwner::item
    // registered.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_->ownerInterface()->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return owner_->ownerInterface(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Name and Value both carry the entry's text, so a reader speaks it whichever one it asks
        // for.
        return t == QAccessible::Name || t == QAccessible::Value ? owner_->itemText(row_, column_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return owner_->itemRect(row_, column_); }
    QAccessible::Role role() const override { return owner_->itemRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // A hidden entry or one scrolled out of view has an empty rect and is marked invisible and
        // offscreen.
        const bool shown = !rect().isEmpty();
        s.invisible = !shown;
        s.offscreen = !shown;
        // Static text, such as status bar panels, is neither selectable nor focusable. For other
        // entries, selection and focus are per row, so every cell of the current row reports both.
        if (role() != QAccessible::StaticText) {
            s.selectable = true;
            s.selected = owner_->itemSelected(row_);
            s.focusable = true;
            s.focused = owner_->itemFocused(row_);
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Only grid cells offer the table cell interface. List items and panels get nothing here.
        if (t == QAccessible::TableCellInterface && role() == QAccessible::Cell)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return owner_->itemSelected(row_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return owner_->ownerInterface(); }

    const ItemOwner* owner() const { return owner_; }
    int row() const { return row_; }
    int column() const { return column_; }

private:
    ItemOwner* owner_;
    int row_;
    int column_;
};

QRect onScreen(const QWidget* widget, const QRect& local)
{
    // An empty local rect stays empty, so "not shown" survives the mapping to global coordinates.
    return local.isEmpty() ? QRect() : QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// A column's field name as a caption: "ADI" -> "Adı".
QString fieldCaption(const QString& fieldName)
{
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString lower = turkish.toLower(fieldName);
    return lower.isEmpty() ? lower : turkish.toUpper(lower.left(1)) + lower.mid(1);
}

Cursor* openCursor(DataSource* source)
{
    // A missing source and a cursor that is not active both give nullptr, so callers treat closed
    // data as having no rows.
    Cursor* c = source ? source->cursor() : nullptr;
    return c && c->active() ? c : nullptr;
}

}   // namespace

ItemOwner::~ItemOwner()
{
    // Removes each registered entry from Qt's cache, which deletes it. Entries point back at this
    // owner, so they must go before it does.
    for (const auto& [key, id] : items_)
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* ItemOwner::item(int row, int column)
{
    // Positions are checked against the current counts, and anything outside gives nullptr. Each
    // (row, column) is registered once, and later calls look it up by its Id. The Ids stay in the
    // map until the owner is destroyed.
    if (row < 0 || column < 0 || row >= itemRows() || column >= itemColumns())
        return nullptr;
    const auto key = std::make_pair(row, column);
    if (const auto found = items_.find(key); found != items_.end())
        return QAccessible::accessibleInterface(found->second);
    auto* item = new Item(this, row, column);
    items_.emplace(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

int ItemOwner::itemIndex(const QAccessibleInterface* child) const
{
    // Foreign interfaces, other owners' entries and entries whose row no longer exists give -1.
    // Otherwise the index is row-major: row 2, column 1 of a 3-column grid is 2 * 3 + 1 = 7.
    const auto* item = dynamic_cast<const Item*>(child);
    if (!item || item->owner() != this || !item->isValid())
        return -1;
    return item->row() * itemColumns() + item->column();
}

void ItemOwner::announceRow(int row, QAccessible::Event type)
{
    for (int column = 0; column < itemColumns(); ++column) {
        // item() refuses rows that are out of range, so row -1 or a row past the end sends
        // nothing.
        if (QAccessibleInterface* cell = item(row, column)) {
            QAccessibleEvent event(cell, type);
            accessible::announce(event);
        }
    }
}

bool ItemOwner::announceSelection(int row)
{
    // The old row's removal is sent before the new row's addition. With row 3 announced and the
    // cursor on 5, cells of row 3 get SelectionRemove and cells of row 5 get SelectionAdd; a
    // second call with 5 returns false.
    if (row == announcedRow_)
        return false;
    if (announcedRow_ >= 0)
        announceRow(announcedRow_, QAccessible::SelectionRemove);
    announcedRow_ = row;
    if (row >= 0)
        announceRow(row, QAccessible::SelectionAdd);
    return true;
}

// ---- the grid -----------------------------------------------------------

AccessibleGrid::AccessibleGrid(DBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table)
{
    // Starts at the row that is already current, so the first announce() does not re-announce it.
    announcedRow_ = currentRow();
}

DBGrid* AccessibleGrid::grid() const { return static_cast<DBGrid*>(widget()); }

QString AccessibleGrid::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value) {
        // The value is the last column's text on the current row, or empty when there is no
        // current row.
        const int row = currentRow();
        return row < 0 ? QString() : itemText(row, itemColumns() - 1);
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State AccessibleGrid::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // A grid behind a modal window reports itself disabled even when the widget is enabled.
    s.disabled = s.disabled || blockedByModal(widget());
    return s;
}

int AccessibleGrid::currentRow() const
{
    const Cursor* c = openCursor(grid()->dataSource());
    // While the cursor inserts, the new record is not among the rows, so there is no current row
    // (-1), just as when the data is closed.
    return c && c->state() != Cursor::State::Insert ? c->currentIndex() : -1;
}

int AccessibleGrid::itemRows() const
{
    const Cursor* c = openCursor(grid()->dataSource());
    return c ? c->recordCount() : 0;
}

int AccessibleGrid::itemColumns() const { return int(grid()->columns().size()); }

QString AccessibleGrid::itemText(int row, int column) const
{
    const Cursor* c = openCursor(grid()->dataSource());
    // The column's field is found by name. A missing field or a row past the record count gives
    // empty text. The column must be in range, which item() ensures.
    const Field* f = c ? c->findField(grid()->columns().at(column).fieldName) : nullptr;
    return f && row < c->recordCount() ? c->valueAt(row, f->index()).toString() : QString();
}

bool AccessibleGrid::itemSelected(int row) const { return row >= 0 && row == currentRow(); }

bool AccessibleGrid::itemFocused(int row) const { return grid()->hasFocus() && itemSelected(row); }

QRect AccessibleGrid::itemRect(int row, int column) const
{
    const int place = row - grid()->topRow();
    // place counts rows from the top one shown: with topRow 10, row 12 is the third shown line.
    // Rows above or below the view, or a hidden grid, get an empty rect.
    if (!grid()->isVisible() || place < 0 || place >= grid()->shownRowCount())
        return {};
    QRect r = grid()->rowRect(place);
    int left = 0;
    // x is the sum of the widths of the earlier columns: with widths 80 and 120, column 2 starts
    // at 200.
    for (int i = 0; i < column; ++i)
        left += grid()->columns().at(i).width;
    r.setLeft(left);
    r.setWidth(grid()->columns().at(column).width);
    return onScreen(grid(), r);
}

// One child per cell, in the row-major order of itemIndex().
int AccessibleGrid::childCount() const { return itemRows() * itemColumns(); }

QAccessibleInterface* AccessibleGrid::child(int index) const
{
    const int columns = itemColumns();
    // Inverts itemIndex(): index 7 with 3 columns is row 2, column 1. With no columns there are no
    // cells, and the division is never done.
    return columns ? cellAt(index / columns, index % columns) : nullptr;
}

int AccessibleGrid::indexOfChild(const QAccessibleInterface* child) const { return itemIndex(child); }

QAccessibleInterface* AccessibleGrid::childAt(int x, int y) const
{
    const QPoint local = grid()->mapFromGlobal(QPoint(x, y));
    // Rows are taken to start at the top of the grid. With height 20, y = 45 falls in shown row 2.
    // A zero height gives nullptr instead of a division by zero.
    const int height = grid()->rowHeight();
    if (local.y() < 0 || height <= 0)
        return nullptr;
    int left = 0;
    for (int column = 0; column < itemColumns(); ++column) {
        const int width = grid()->columns().at(column).width;
        // The column is found by summing widths, as in itemRect(). Points right of the last column
        // or below the shown rows give nullptr.
        if (local.x() >= left && local.x() < left + width) {
            const int place = local.y() / height;
            return place < grid()->shownRowCount() ? cellAt(grid()->topRow() + place, column) : nullptr;
        }
        left += width;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleGrid::focusChild() const
{
    // Only the first cell of the current row is ever focused, the same cell that announceFocus()
    // reports. With no current row, cellAt gets -1 and gives nullptr.
    return grid()->hasFocus() ? cellAt(currentRow(), 0) : nullptr;
}

void* AccessibleGrid::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* AccessibleGrid::cellAt(int row, int column) const
{
    // item() registers entries on first use and so changes the cache, which is why the const has
    // to be cast away.
    return const_cast<AccessibleGrid*>(this)->item(row, column);
}

// The selection is always the whole current row: one row, all of its cells, and no columns.
int AccessibleGrid::selectedCellCount() const { return currentRow() < 0 ? 0 : itemColumns(); }

QList<QAccessibleInterface*> AccessibleGrid::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    const int row = currentRow();
    for (int column = 0; row >= 0 && column < itemColumns(); ++column)
        cells.append(cellAt(row, column));
    return cells;
}

QString AccessibleGrid::columnDescription(int column) const
{
    return column >= 0 && column < itemColumns() ? fieldCaption(grid()->columns().at(column).fieldName)
                                                 : QString();
}

int AccessibleGrid::selectedRowCount() const { return currentRow() < 0 ? 0 : 1; }

QList<int> AccessibleGrid::selectedRows() const
{
    const int row = currentRow();
    return row < 0 ? QList<int>() : QList<int>{row};
}

// Selecting a row makes it current, as a click on it does.
bool AccessibleGrid::selectRow(int row)
{
    Cursor* c = openCursor(grid()->dataSource());
    // Refused while the cursor is closed, the row is out of range, or a modal window blocks the
    // grid.
    if (!c || row < 0 || row >= c->recordCount() || blockedByModal(widget()))
        return false;
    // The cursor moves relative to the current row, counting from 0 when there is none: from row
    // 4, selecting row 9 moves by 5. The result reports whether the cursor actually got there.
    runGuarded([c, row, this] { c->moveBy(row - std::max(0, currentRow())); });
    return currentRow() == row;
}

void AccessibleGrid::announce()
{
    const int row = currentRow();
    // Nothing is sent when the current row did not change. When it moved to no row, only the old
    // row's removal is sent.
    if (!announceSelection(row) || row < 0)
        return;
    if (grid()->hasFocus())
        announceFocus();
}

void AccessibleGrid::announceFocus()
{
    // The same cell that focusChild() reports: the first one of the current row.
    if (QAccessibleInterface* cell = cellAt(currentRow(), 0)) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        accessible::announce(event);
    }
}

// ---- the lookup box and its list ----------------------------------------

AccessibleLookupBox::AccessibleLookupBox(DBLookupComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

DBLookupComboBox* AccessibleLookupBox::box() const { return static_cast<DBLookupComboBox*>(widget()); }

QString AccessibleLookupBox::shownText() const { return box()->text(); }

QString AccessibleLookupBox::text(QAccessible::Text t) const
{
    return t == QAccessible::Value ? box()->text() : QAccessibleWidget::text(t);
}

QAccessible::State AccessibleLookupBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.disabled = s.disabled || blockedByModal(widget());
    // Expanded and collapsed mirror whether the drop-down list is open, and the box always has a
    // popup.
    s.expandable = true;
    s.expanded = box()->listVisible();
    s.collapsed = !box()->listVisible();
    s.hasPopup = true;
    return s;
}

int AccessibleLookupBox::childCount() const { return 1; }

QAccessibleInterface* AccessibleLookupBox::child(int index) const
{
    // The only child is the drop-down list's own interface, the same list whose parent() is this
    // box.
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->list()) : nullptr;
}

int AccessibleLookupBox::indexOfChild(const QAccessibleInterface* child) const
{
    return child && child->object() == box()->list() ? 0 : -1;
}

void* AccessibleLookupBox::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QStringList AccessibleLookupBox::actionNames() const
{
    // Offers the show-menu action first, then the widget's own actions.
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
}

void AccessibleLookupBox::doAction(const QString& actionName)
{
    if (actionName != showMenuAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // A box behind a modal window ignores the action. Otherwise it toggles the list, closing it if
    // open and opening it if closed.
    if (blockedByModal(widget()))
        return;
    DBLookupComboBox* b = box();
    runGuarded([b] {
        if (b->listVisible())
            b->closeUp(false);
        else
            b->dropDown();
    });
}

AccessibleLookupList::AccessibleLookupList(DBLookupList* list) : QAccessibleWidget(list, QAccessible::List) {}

DBLookupList* AccessibleLookupList::list() const { return static_cast<DBLookupList*>(widget()); }

DBLookupComboBox* AccessibleLookupList::box() const
{
    // The list's parent widget is taken to be its lookup box. Everything below reads the box
    // through this cast.
    return static_cast<DBLookupComboBox*>(list()->parentWidget());
}

QString AccessibleLookupList::text(QAccessible::Text t) const
{
    // A list with no name of its own is named after its box.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        if (QAccessibleInterface* b = parent())
            return b->text(QAccessible::Name);
    return QAccessibleWidget::text(t);
}

QAccessibleInterface* AccessibleLookupList::parent() const { return QAccessible::queryAccessibleInterface(box()); }

QAccessibleInterface* AccessibleLookupList::child(int index) const
{
    return const_cast<AccessibleLookupList*>(this)->item(index, 0);
}

int AccessibleLookupList::indexOfChild(const QAccessibleInterface* child) const { return itemIndex(child); }

int AccessibleLookupList::itemRows() const
{
    // Rows come from the box's list cursor, and there are none while it is missing or closed.
    const Cursor* c = box()->listCursor();
    return c && c->active() ? c->recordCount() : 0;
}

QString AccessibleLookupList::itemText(int row, int) const
{
    const Cursor* c = box()->listCursor();
    const Field* f = c && c->active() ? c->findField(box()->keyField()) : nullptr;
    // Each row shows its key field's value, in one column.
    return f && row < c->recordCount() ? c->valueAt(row, f->index()).toString() : QString();
}

// While the list is open its highlighted entry, else the box's chosen entry.
QString AccessibleLookupList::selectedName() const
{
    // An invalid key gives a null name, which itemSelected() never matches.
    const QVariant& key = box()->listVisible() ? list()->keyValue() : box()->keyValue();
    return key.isValid() ? key.toString() : QString();
}

bool AccessibleLookupList::itemSelected(int row) const
{
    const QString name = selectedName();
    // Selection is by matching text, so every row whose text equals the name counts as selected.
    return !name.isNull() && itemText(row, 0) == name;
}

bool AccessibleLookupList::itemFocused(int row) const
{
    // Entries are focused only while the list is open and the box keeps the keyboard focus.
    return box()->listVisible() && box()->hasFocus() && itemSelected(row);
}

QRect AccessibleLookupList::itemRect(int row, int) const
{
    const DBLookupList* l = list();
    const int place = row - l->topRow();
    // Rows have the fixed text height, counted from the top of the lines area. With topRow 5 and a
    // height of 16, row 7 starts 32 pixels down.
    if (!l->isVisible() || place < 0 || place >= l->rowCount())
        return {};
    const QRect lines = l->linesRect();
    return onScreen(l, QRect(lines.left(), lines.top() + place * l->textHeight(), lines.width(), l->textHeight()));
}

void AccessibleLookupList::announce()
{
    const Cursor* c = box()->listCursor();
    // The cursor's current record counts only if it matches the selected name; otherwise -1
    // withdraws the announced selection. Focus follows only while itemFocused() holds.
    const int row = c && c->active() && itemSelected(c->currentIndex()) ? c->currentIndex() : -1;
    if (!announceSelection(row) || row < 0)
        return;
    if (itemFocused(row))
        announceRow(row, QAccessible::Focus);
}

// ---- the status bar -----------------------------------------------------

AccessibleStatusBar::AccessibleStatusBar(StatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

StatusBar* AccessibleStatusBar::bar() const { return static_cast<StatusBar*>(widget()); }

// Named by what it says: its panels' texts.
QString AccessibleStatusBar::text(QAccessible::Text t) const
{
    // Both an unset name and the value join the panels' texts, with their whitespace collapsed:
    // "Row 3" and "  Ready " give "Row 3 — Ready".
    if ((t == QAccessible::Name && widget()->accessibleName().isEmpty()) || t == QAccessible::Value) {
        QStringList texts;
        for (const StatusBar::Panel& panel : bar()->panels())
            texts.append(panel.text.simplified());
        return texts.join(QStringLiteral(" — "));
    }
    return QAccessibleWidget::text(t);
}

QAccessibleInterface* AccessibleStatusBar::child(int index) const
{
    return const_cast<AccessibleStatusBar*>(this)->item(index, 0);
}

int AccessibleStatusBar::indexOfChild(const QAccessibleInterface* child) const { return itemIndex(child); }

int AccessibleStatusBar::itemRows() const { return int(bar()->panels().size()); }

QString AccessibleStatusBar::itemText(int row, int) const
{
    // Each panel is one row of one column.
    return row < itemRows() ? bar()->panels().at(row).text.simplified() : QString();
}

QRect AccessibleStatusBar::itemRect(int row, int) const
{
    // Empty while the bar is hidden or the panel does not exist.
    return bar()->isVisible() && row < itemRows() ? onScreen(bar(), bar()->textRect(row)) : QRect();
}

}
