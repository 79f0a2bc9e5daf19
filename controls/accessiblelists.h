// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The accessible interfaces of the controls that show many entries: the grid
// (a table of cells), the lookup box with its drop-down list (a combo box
// whose list has one item per row) and the status bar (one text per panel).
// Their entries are not widgets: each is an interface of its own, made when
// assistive technology first asks for it and kept in Qt's cache until its
// owner goes.

#include <QAccessibleWidget>

#include <map>
#include <utility>

class DBGrid;
class DBLookupComboBox;
class DBLookupList;
class StatusBar;

namespace accessible {

// Whether a modal window other than the widget's own keeps it from input:
// its window is then shown as blocked (its controls not enabled).
bool blockedByModal(const QWidget* widget);

// A text that is shown, not edited: a label's value, a lookup box's entry.
class ShownText : public QAccessibleTextInterface {
public:
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return shownText().size(); }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    virtual QString shownText() const = 0;
    virtual const QWidget* textWidget() const = 0;
    // Where the text starts in the widget.
    virtual QPoint textOrigin() const { return {0, 0}; }
};

// The entries of a control, by row and column.
class ItemOwner {
public:
    virtual ~ItemOwner();
    virtual QAccessibleInterface* ownerInterface() = 0;
    virtual QAccessible::Role itemRole() const = 0;
    virtual int itemRows() const = 0;
    virtual int itemColumns() const { return 1; }
    virtual QString itemText(int row, int column) const = 0;
    virtual bool itemSelected(int row) const = 0;
    virtual bool itemFocused(int) const { return false; }
    // On the screen; empty while the entry is not shown.
    virtual QRect itemRect(int row, int column) const = 0;

    // The entry's interface (made on first use), or nullptr outside the rows.
    QAccessibleInterface* item(int row, int column);
    // Where an interface stands among the owner's entries, or -1.
    int itemIndex(const QAccessibleInterface* child) const;

protected:
    // Sends `type` for each cell of the row, if the row exists.
    void announceRow(int row, QAccessible::Event type);
    // Moves the announced selection to `row` (-1: none): the row announced
    // before is unselected, the new one selected. False when it was there.
    bool announceSelection(int row);

    int announcedRow_ = -1;

private:
    std::map<std::pair<int, int>, QAccessible::Id> items_;
};

class AccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface, public ItemOwner {
public:
    explicit AccessibleGrid(DBGrid* grid);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return itemColumns(); }
    int rowCount() const override { return itemRows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return itemSelected(row); }
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    QAccessibleInterface* ownerInterface() override { return this; }
    QAccessible::Role itemRole() const override { return QAccessible::Cell; }
    int itemRows() const override;
    int itemColumns() const override;
    QString itemText(int row, int column) const override;
    bool itemSelected(int row) const override;
    bool itemFocused(int row) const override;
    QRect itemRect(int row, int column) const override;

    // The current row moved: selection and focus follow.
    void announce();
    void announceFocus();

private:
    DBGrid* grid() const;
    int currentRow() const;
};

class AccessibleLookupBox : public QAccessibleWidget, public ShownText {
public:
    explicit AccessibleLookupBox(DBLookupComboBox* box);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

protected:
    QString shownText() const override;
    const QWidget* textWidget() const override { return widget(); }
    QPoint textOrigin() const override { return {4, 4}; }

private:
    DBLookupComboBox* box() const;
};

class AccessibleLookupList : public QAccessibleWidget, public ItemOwner {
public:
    explicit AccessibleLookupList(DBLookupList* list);

    QString text(QAccessible::Text t) const override;
    QAccessibleInterface* parent() const override;
    int childCount() const override { return itemRows(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QAccessibleInterface* ownerInterface() override { return this; }
    QAccessible::Role itemRole() const override { return QAccessible::ListItem; }
    int itemRows() const override;
    QString itemText(int row, int column) const override;
    bool itemSelected(int row) const override;
    bool itemFocused(int row) const override;
    QRect itemRect(int row, int column) const override;

    // The entry the list names now (chosen or highlighted) is announced.
    void announce();

private:
    DBLookupList* list() const;
    DBLookupComboBox* box() const;
    QString selectedName() const;
};

class AccessibleStatusBar : public QAccessibleWidget, public ItemOwner {
public:
    explicit AccessibleStatusBar(StatusBar* bar);

    QString text(QAccessible::Text t) const override;
    int childCount() const override { return itemRows(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QAccessibleInterface* ownerInterface() override { return this; }
    QAccessible::Role itemRole() const override { return QAccessible::StaticText; }
    int itemRows() const override;
    QString itemText(int row, int column) const override;
    bool itemSelected(int) const override { return false; }
    QRect itemRect(int row, int column) const override;

private:
    StatusBar* bar() const;
};

}
