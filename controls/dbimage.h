#pragma once

#include "fieldlink.h"

#include <QFrame>
#include <QImage>

// A data-aware picture box: shows the portrait held in a field of the current
// row, stretched to fill its inner area, inside a sunken border. The picture
// can be copied, cut and pasted through the clipboard; a cut or paste starts
// editing the row and is handed to the field (as a plain BMP, or empty) when
// the focus leaves the box or the row is stored. Esc reads the field again.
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
    // reader's error, leaving the box empty.
    void loadPicture();
    const QImage& picture() const { return picture_; }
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

    FieldLink link_{[this](DataEvent event, int info) { dataEvent(event, info); }};
    QImage picture_;
    bool modified_ = false;
    bool emptiedByCut_ = false;
    bool writing_ = false;
};
