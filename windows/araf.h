// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "form.h"
#include "searchquery.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>

class QLineEdit;
class QListView;
class QProgressBar;
class QLabel;
class SearchService;

// The results of a search, for the list of the search window.
class SearchResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TopicRole = Qt::UserRole + 1,
                NameRole,
                PassageRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(results_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    // Takes new results; when they continue the ones shown, the rows shown stay.
    void setResults(const QList<search::Result>& results);
    const search::Result& at(int row) const { return results_.at(row); }

private:
    QList<search::Result> results_;
};

// Draws a result on two lines: topic and name, then the passage, the matched
// words marked.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The search window "Ara": a search field and the list of results, which
// fills as the user types. Shown modally from the main window (Ctrl+F),
// centred at its first showing. Choosing a result (Enter, a click) closes
// it and leaves the choice for showChosen(), or, where the entry cannot be
// shown, says why in a box and stays; Esc closes it with none. Where little
// or nothing is found, a spelling the index knows is offered (a click on
// it, or Enter with no results, takes it).
class Taraf : public Form {
    Q_OBJECT
public:
    Taraf();
    ~Taraf() override;
    void build() override;
    void placeForFirstShowing() override;

    // Makes the chosen entry the current row of its topic's shared cursor and
    // returns the topic (into kSearchTopics); -1 when nothing was chosen or
    // the cursor holds no such entry. Raises what the cursor raises.
    int showChosen();

    QLineEdit* Edit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QListView* ListBox1 = nullptr;
    QLabel* Label1 = nullptr;   // the result count, "Sonuç yok"
    QLabel* Label2 = nullptr;   // "Bunu mu demek istediniz: …?"
    SearchService* service() const { return service_; }

    static constexpr int kPage = 50;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void query();
    void choose(const QModelIndex& index);
    void takeResults(const QString& text, const QList<search::Result>& results, bool more,
                     const QString& suggestion);
    void setStatus(const QString& text);
    void showSuggestion(const QString& suggestion);
    // Puts the suggestion shown into the field; false when none is shown.
    bool takeSuggestion();
    // Why the result cannot be shown in its topic window; empty when it can.
    QString whyNotOpenable(qint64 id);

    SearchService* service_ = nullptr;
    SearchResultModel* model_ = nullptr;
    std::optional<qint64> chosen_;
    QString suggestion_;
    int limit_ = kPage;
    bool more_ = false;
};

// The program-wide reference to the search window, made at its first use.
extern Taraf* araf;
