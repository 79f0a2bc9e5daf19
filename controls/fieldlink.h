// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "datasource.h"

#include <QString>

#include <functional>

// Runs a control's reaction to a signal (a menu command, a timer): an error
// it raises goes to the program's error report instead of out of the slot.
void runGuarded(const std::function<void()>& work);

// An error that a control meets while it follows the cursor (in the middle of
// a notice that every control bound to the cursor is to get, or while the
// control is being built): reported once the event under way is over, so
// that every control has followed the cursor first. The same message met by
// several controls before then is reported once.
void reportAfterNotice(const Error& error);

// The tie between a data-aware control and one field of a data source: it
// registers the control for the data source's notices and finds the field.
// A data source can be given directly or by its name in the data module.
class FieldLink : public DataObserver {
public:
    using Handler = std::function<void(DataEvent event, int info)>;

    explicit FieldLink(Handler handler);
    ~FieldLink() override;
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    DataSource* dataSource() const { return source_; }
    // Announces the change to the control as ActiveChanged unless told not to
    // (a control that reads the new source itself).
    void setDataSource(DataSource* source, bool announce = true);
    // Looks the name up in the data module ("devletd"); no module or an
    // unknown name leaves the link without a data source.
    void setDataSourceName(const QString& name);
    QString dataSourceName() const;

    const QString& fieldName() const { return fieldName_; }
    void setFieldName(const QString& name) { fieldName_ = name; }

    Cursor* cursor() const { return source_ ? source_->cursor() : nullptr; }
    bool active() const { return cursor() && cursor()->active(); }
    // The bound field while the cursor is open, else nullptr.
    Field* field() const;
    bool editing() const;

    void dataEvent(DataEvent event, int info) override;

private:
    Handler handler_;
    DataSource* source_ = nullptr;
    QString fieldName_;
};
