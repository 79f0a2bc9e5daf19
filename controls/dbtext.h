// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "fieldlink.h"

#include <QColor>
#include <QWidget>

// Data-aware label: shows the display text of one field of its data source's
// current row on one line, as plain text (an ampersand is an ampersand). With
// autoSize on it takes the width and height of its text, keeping its left and
// top edges.
class DBText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QString text READ text)
public:
    explicit DBText(QWidget* parent = nullptr);

    QString dataSourceName() const { return link_.dataSourceName(); }
    void setDataSourceName(const QString& name) { link_.setDataSourceName(name); }
    void setDataSource(DataSource* source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString& name);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    // Background; an invalid colour lets the parent show through.
    QColor color() const { return color_; }
    void setColor(const QColor& colour);
    QColor textColor() const;
    void setTextColor(const QColor& colour);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dataEvent(DataEvent event, int info);
    void refresh();
    void adjustBounds();

    FieldLink link_;
    QString text_;
    QColor color_;
    bool autoSize_ = true;
};
