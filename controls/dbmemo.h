// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "fieldlink.h"

#include <QColor>
#include <QPlainTextEdit>

// Data-aware memo: shows one text field of its data source's current row and
// loads it again whenever the row changes. Stored CR, LF and CR LF all break a
// line; text written back has CR LF line breaks.
//
// The text changes only while the row is being edited. The first key or command
// that would change it (a printable character, Backspace, Enter, Delete,
// Ctrl+V, Ctrl+X, Shift+Insert, Shift+Delete, cut, paste, undo) puts the row
// into editing first, when the memo is not read-only and the cursor allows
// changes, and then acts; otherwise it does nothing. The text is handed to the
// field when the memo loses the focus to another control of its window and
// whenever the data source asks for pending input. Esc loads the field's text
// again, dropping what was typed since it was last handed over.
//
// A text that the cursor cannot read (Cursor::readError) shows as nothing and
// counts as not loaded, so it cannot be edited; its error is reported once
// for each reading of the row.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(bool border READ hasBorder WRITE setBorder)
    Q_PROPERTY(int capacity READ capacity WRITE setCapacity)
public:
    explicit DBMemo(QWidget* parent = nullptr);

    QString dataSourceName() const { return link_.dataSourceName(); }
    void setDataSourceName(const QString& name) { link_.setDataSourceName(name); }
    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString& name);

    // Read-only: the text can be selected, scrolled and copied, never changed,
    // and the row is never put into editing from here. (Hides the text edit's
    // own read-only switch, which follows the editing state of the row.)
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);

    QColor color() const;
    void setColor(const QColor& colour);
    QColor textColor() const;
    void setTextColor(const QColor& colour);
    // A sunken border, or none.
    bool hasBorder() const;
    void setBorder(bool on);

    // The longest text, in characters, the memo shows; a longer one is
    // replaced by "(Text exceeds memo capacity)" and cannot be edited.
    static constexpr int kDefaultCapacity = 4 * 1024 * 1024;
    int capacity() const { return capacity_; }
    void setCapacity(int characters) { capacity_ = characters; }

    // Whether the field's text is shown (false while the cursor is closed,
    // the text exceeds the capacity or cannot be read).
    bool isMemoLoaded() const { return loaded_; }
    // Whether the text was changed since it was last loaded or handed over.
    bool isTextModified() const { return modified_; }

public slots:
    // The memo's own commands; each starts editing first.
    void cut();
    void paste();
    void undo();
    void clearSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class AccessibleMemo;   // tells and starts edits as the keys do
    void dataEvent(DataEvent event, int info);
    void dataChange();
    void loadMemo();
    void showText(const QString& text);
    void updateData();
    void updateEditable();
    bool canChange() const;
    bool startChange();

    FieldLink link_;
    bool readOnly_ = false;
    bool loaded_ = false;
    bool modified_ = false;
    bool loading_ = false;
    bool updating_ = false;
    int capacity_ = kDefaultCapacity;
};
