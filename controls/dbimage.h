// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "fieldlink.h"

#include <QFrame>
#include <QImage>

// A data-aware picture box: shows the portrait held in a field of the current
// row, stretched to fill its inner area, inside a sunken border. The picture
// can be copied, cut and pasted through the clipboard; a cut or paste starts
// editing the row and is handed to the field (as a plain BMP, or empty) when
// the focus leaves the box or the row is stored. Esc reads the field again.
//
// The box keeps what it shows no larger than its inner area in device pixels
// (as it is when read): the row's picture comes reduced from the shared
// PortraitCache, so boxes showing the same row read it once. The picture
// whole is read again only for the clipboard; a paste is kept whole until it
// is handed to the field.
class DBImage : public QFrame {
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);

    // Binding reads the current row's picture at once and raises the reader's
    // error if it cannot be read (the box then stays empty).
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& name);
    const QString& dataField() const { return link_.fieldName(); }

    // Drops the picture and reads the field of the current row; raises the
    // picture reader's error, leaving the box empty. A value that the cursor
    // cannot read leaves it empty too; its error is reported after the
    // notice (reportAfterNotice), once for each reading of the row.
    void loadPicture();
    // What the box shows: the row's picture or a paste, reduced to the inner
    // area when larger than it; null when it shows none.
    const QImage& picture() const { return picture_; }
    // The shown picture at its full size, as copying puts it on the clipboard:
    // a paste not yet handed to the field, or the field's picture read again.
    // Null when the box shows none.
    QImage fullPicture() const;
    // A cut or paste not yet handed to the field.
    bool isModified() const { return modified_; }
    // Writes a pending cut or paste into the field.
    void updateData();

    void dataEvent(DataEvent event, int info);

public slots:
    void copyToClipboard();
    void cutToClipboard();
    void pasteFromClipboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Field* field() const;
    bool startEditing();
    void reload();
    // The inner area in device pixels.
    QSize pictureBound() const;

    FieldLink link_{[this](DataEvent event, int info) { dataEvent(event, info); }};
    QImage picture_;
    QImage pasted_;   // a paste whole, until it is handed to the field
    bool modified_ = false;
    bool emptiedByCut_ = false;
    bool writing_ = false;
};
