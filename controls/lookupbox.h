// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "lookupcontrol.h"
#include "lookuplist.h"

#include <QColor>
#include <QWidget>

// Data-aware lookup combo box bound as a list only: it has no data field, and
// everything it does moves its list source's cursor. It shows the chosen
// entry; typing in it searches by prefix; Up and Down step from the chosen
// entry; the mouse or Alt+Up/Alt+Down drop the list down.
class DBLookupComboBox : public QWidget, public LookupControl {
    Q_OBJECT
    Q_PROPERTY(QString listSource READ listSourceName WRITE setListSourceName)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(int dropDownRows READ dropDownRows WRITE setDropDownRows)
    Q_PROPERTY(QString text READ text)
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    ~DBLookupComboBox() override;

    QString listSourceName() const { return link_.dataSourceName(); }
    void setListSourceName(const QString& name) { link_.setDataSourceName(name); }
    void setListSource(DataSource* source) { link_.setDataSource(source); }
    void setKeyField(const QString& name);

    QColor color() const;
    void setColor(const QColor& colour);
    QColor textColor() const;
    void setTextColor(const QColor& colour);
    int dropDownRows() const { return dropDownRows_; }
    void setDropDownRows(int rows) { dropDownRows_ = rows; }

    // The text shown: the chosen entry's name, or nothing.
    const QString& text() const { return text_; }
    // Chooses an entry, as choosing it in the list does.
    void setChosen(const QVariant& value) { setKeyValue(value); }

    DBLookupList* list() const { return list_; }
    bool listVisible() const { return listVisible_; }
    void dropDown();
    void closeUp(bool accept);
    // The drop-down button at the right edge.
    QRect buttonRect() const;
    bool buttonPressed() const { return pressed_; }

    QSize sizeHint() const override;

protected:
    void keyValueChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DBLookupList;
    void dataEvent(DataEvent event, int info);
    void listMouseUp(bool inside);
    void trackButton(QPoint pos);
    void stopTracking();
    QPoint toList(QPoint boxPos) const;

    DBLookupList* list_;
    QString text_;
    bool listVisible_ = false;
    bool tracking_ = false;       // the button was pressed on the box
    bool listTracking_ = false;   // ... and the drag went on into the list
    bool pressed_ = false;
    int dropDownRows_ = 7;
};
