// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "araf.h"

#include "datamodule.h"
#include "entrylocator.h"
#include "error.h"
#include "layoutfont.h"
#include "searchindex.h"
#include "searchservice.h"
#include "topics.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// Starts null; nothing in this file assigns it.
Taraf* araf = nullptr;

namespace {

// build() resizes the window to these less 8 and 27, that is 612 by 433.
constexpr int kOuterWidth = 620;
constexpr int kOuterHeight = 460;
// Painted behind marked runs only when the row is not selected; selected rows keep the style's
// highlight.
const QColor kMarkBackground(255, 230, 120);
const QColor kTopicColour(0, 0, 128);

// The runs of a marked text: (text, marked).
QList<QPair<QString, bool>> runsOf(const QString& text)
{
    // Each mark-start or mark-end character ends the current run and is dropped, and the next run
    // is marked only after a start. With S and E for the marks, "aSbEc" gives ("a", false), ("b",
    // true), ("c", false); empty runs, such as between two adjacent marks, are skipped.
    QList<QPair<QString, bool>> runs;
    QString run;
    bool marked = false;
    for (QChar c : text) {
        if (c == QChar(search::kMarkStart) || c == QChar(search::kMarkEnd)) {
            if (!run.isEmpty())
                runs.append({run, marked});
            run.clear();
            marked = c == QChar(search::kMarkStart);
        } else {
            run.append(c);
        }
    }
    if (!run.isEmpty())
        runs.append({run, marked});
    return runs;
}

// Draws a marked text on one line from `at`, cut with "…" at `right`.
int drawMarked(QPainter* p, QPoint at, int right, const QString& text, const QFont& font, const QFont& markFont,
               bool selected)
{
    // x moves right by the drawn width of each run, and the final x is returned so a caller can go
    // on drawing on the same line.
    int x = at.x();
    for (const auto& [run, marked] : runsOf(text)) {
        const QFont& f = marked ? markFont : font;
        const QFontMetrics fm(f);
        QString shown = run;
        const int room = right - x;
        // Once earlier runs have reached `right`, the remaining runs are not drawn at all.
        if (room <= 0)
            break;
        // Only a run wider than the room left is elided, so the "…" can fall inside a later run of
        // a line.
        if (fm.horizontalAdvance(shown) > room)
            shown = fm.elidedText(shown, Qt::ElideRight, room);
        const int w = fm.horizontalAdvance(shown);
        if (marked && !selected)
            p->fillRect(QRect(x, at.y() - fm.ascent(), w, fm.height()), kMarkBackground);
        // The font is set per run because marked and plain runs can use different fonts.
        p->setFont(f);
        p->drawText(QPoint(x, at.y()), shown);
        x += w;
    }
    return x;
}

// The passage with words dropped from its start (for a "…") until its first
// marked word stands in the first third of the line.
QString withMatchInView(const QString& passage, const QFontMetrics& fm, int width)
{
    // With no mark, or when the text before the first mark already fits in a third of the width,
    // the passage is returned as it is.
    const qsizetype mark = passage.indexOf(QChar(search::kMarkStart));
    if (mark < 0 || fm.horizontalAdvance(passage.left(mark)) <= width / 3)
        return passage;
    // Steps from space to space before the mark, measuring the text from each space up to the
    // mark, and stops at the first that fits in width / 3. For example, with width 600 the text
    // before the mark must fit in 200 pixels. It also stops when the next space is at or past the
    // mark.
    qsizetype from = 0;
    while (from < mark) {
        const qsizetype space = passage.indexOf(u' ', from + 1);
        if (space < 0 || space >= mark)
            break;
        from = space;
        if (fm.horizontalAdvance(passage.mid(from, mark - from)) <= width / 3)
            break;
    }
    // from stays 0 when no space precedes the mark; otherwise the cut starts at a space, which
    // trimmed() removes after the "…".
    return from == 0 ? passage : QStringLiteral("…") + passage.mid(from).trimmed();
}

}   // namespace

QVariant SearchResultModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end, possible while results are being replaced, yield an empty value.
    if (!index.isValid() || index.row() >= results_.size())
        return {};
    const search::Result& r = results_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The shown and spoken text uses the unmarked forms, so no mark characters reach the
        // screen or a screen reader; NameRole and PassageRole keep the marks for the delegate.
        return QStringLiteral("%1: %2. %3")
            .arg(QString::fromUtf8(kSearchTopics[r.topic].caption), search::unmarked(r.name),
                 search::unmarked(r.passage));
    case TopicRole:
        return QString::fromUtf8(kSearchTopics[r.topic].caption);
    case NameRole:
        return r.name;
    case PassageRole:
        return r.passage;
    default:
        return {};
    }
}

void SearchResultModel::setResults(const QList<search::Result>& results)
{
    const auto sameEntry = [](const search::Result& a, const search::Result& b) {
        return a.id == b.id && a.name == b.name && a.passage == b.passage;
    };
    // A new list that starts with exactly the old rows (same id, name and passage) only extends
    // it. For example, 50 rows followed by a 100-row list with the same first 50 inserts rows 50
    // to 99, so the current row and scroll position stay. An equal list changes nothing, and
    // anything else resets the model.
    const bool continues = results.size() >= results_.size()
        && std::equal(results_.begin(), results_.end(), results.begin(), sameEntry);
    if (continues) {
        if (results.size() > results_.size()) {
            beginInsertRows({}, int(results_.size()), int(results.size()) - 1);
            results_ = results;
            endInsertRows();
        }
        return;
    }
    beginResetModel();
    results_ = results;
    endResetModel();
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Two lines of the item font plus 8 pixels, matching the 4-pixel inset above and below in
    // paint().
    return QSize(option.rect.width(), QFontMetrics(option.font).height() * 2 + 8);
}

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is cleared so that the style draws only the background, focus and selection, and
    // the two lines are painted here.
    opt.text.clear();
    // The row that Enter opens, shown while the field has the focus (it is
    // current there, not selected, so that nothing tells a screen reader
    // that the list has the focus).
    if (const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
        view && !view->hasFocus() && view->currentIndex() == index)
        opt.state |= QStyle::State_Selected;
    // Without a widget the application style draws the item.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    // On a selected row every run, including the topic, uses the highlighted text colour.
    const QColor text = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QFont bold = opt.font;
    bold.setBold(true);
    const QFontMetrics fm(opt.font);
    // Content is inset 6 pixels on each side and 4 at the top and bottom.
    const QRect r = opt.rect.adjusted(6, 4, -6, -4);

    // Pen, font and clip are changed below; restore() hands the painter back unchanged.
    painter->save();
    painter->setClipRect(opt.rect);
    const int line1 = r.top() + fm.ascent();
    painter->setPen(selected ? text : kTopicColour);
    // The topic caption and name both pass the bold font for plain and marked runs, so marks there
    // show only as a background; the returned x is where the name begins.
    const int x = drawMarked(painter, QPoint(r.left(), line1), r.right(),
                             index.data(SearchResultModel::TopicRole).toString() + QStringLiteral(": "), bold, bold,
                             selected);
    painter->setPen(text);
    drawMarked(painter, QPoint(x, line1), r.right(), index.data(SearchResultModel::NameRole).toString(), bold, bold,
               selected);
    // The second line sits one line height plus 2 pixels lower; the passage is shifted so that its
    // first match is in view, and its marked words are drawn bold.
    drawMarked(painter, QPoint(r.left(), line1 + fm.height() + 2), r.right(),
               withMatchInView(index.data(SearchResultModel::PassageRole).toString(), fm, r.width()), opt.font,
               bold, selected);
    painter->restore();
}

Taraf::Taraf() { setObjectName(QStringLiteral("araf")); }

Taraf::~Taraf() = default;

void Taraf::build()
{
    // CustomizeWindowHint leaves the title bar with only the hints listed: title, system menu and
    // close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Ara"));
    setFont(msSansSerif(11));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(msSansSerif(13));
    Edit1->setClearButtonEnabled(true);
    Edit1->setAccessibleName(QStringLiteral("Aranacak metin"));
    Edit1->setAccessibleDescription(
        QStringLiteral("Ana pencerede Ctrl+F ile açılır. Yazdıkça sonuçlar listelenir; aşağı ok sonuçlara "
                       "geçer, Enter seçili sonucu açar, Esc kapatır."));
    // The clear button's action and its tool button get the same text and tooltip, so it is named
    // for both mouse users and screen readers.
    for (QAction* a : Edit1->actions()) {
        a->setText(QStringLiteral("Temizle"));
        a->setToolTip(QStringLiteral("Temizle"));
    }
    for (QToolButton* b : Edit1->findChildren<QToolButton*>()) {
        b->setAccessibleName(QStringLiteral("Temizle"));
        b->setToolTip(QStringLiteral("Temizle"));
    }
    layout->addWidget(Edit1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFormat(QStringLiteral("Dizin hazırlanıyor… %p%"));
    ProgressBar1->setAccessibleName(QStringLiteral("Dizin hazırlanıyor"));
    // Hidden until the index reports progress or is not ready when the window is shown.
    ProgressBar1->hide();
    layout->addWidget(ProgressBar1);
    ListBox1 = new QListView(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Every row has the height from SearchResultDelegate::sizeHint, so the view need not measure
    // each row.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setItemDelegate(new SearchResultDelegate(ListBox1));
    model_ = new SearchResultModel(this);
    ListBox1->setModel(model_);
    ListBox1->setAccessibleName(QStringLiteral("Sonuçlar"));
    layout->addWidget(ListBox1, 1);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(QStringLiteral("Sonuç sayısı"));
    layout->addWidget(Label1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::RichText);
    Label2->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label2->hide();
    // The link's target is ignored; activating it always takes the stored suggestion.
    connect(Label2, &QLabel::linkActivated, this, [this] { takeSuggestion(); });
    layout->addWidget(Label2);
    setTabOrder(Edit1, ListBox1);
    // Both filters route keys through eventFilter, which moves between the field and the list.
    Edit1->installEventFilter(this);
    ListBox1->installEventFilter(this);

    // The fixed name is used when DataModule2 is absent or has no file open. An empty name can
    // therefore only come from contentFile(), so the cursor-based service is built only when
    // DataModule2 exists.
    QString content = QStringLiteral("kestuva.dat");
    if (DataModule2 && !DataModule2->os.fileName().isEmpty())
        content = DataModule2->os.contentFile();
    // Content that is not in a file (a server's) is searched in what the
    // shared cursors read of it.
    service_ = content.isEmpty() ? new SearchService(DataModule2->cursors(), this)
                                 : new SearchService(content, search::SearchIndex::defaultFolder(), this);
    // The index is told of writes made through the shared cursors.
    if (DataModule2)
        service_->followWrites(DataModule2->cursors());

    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        // A changed text starts again from one page of results.
        limit_ = kPage;
        query();
    });
    connect(ListBox1, &QAbstractItemView::clicked, this, &Taraf::choose);
    connect(ListBox1, &QAbstractItemView::activated, this, &Taraf::choose);
    connect(ListBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Reaching the bottom while more results exist asks again with one more page; setResults
        // then appends the new rows instead of resetting.
        if (more_ && value == ListBox1->verticalScrollBar()->maximum()) {
            limit_ += kPage;
            query();
        }
    });
    connect(service_, &SearchService::results, this, &Taraf::takeResults);
    connect(service_, &SearchService::progress, this, [this](qint64 done, qint64 total) {
        // Progress is scaled to 0..1000 so that 64-bit counts fit the bar. For example, 3,000,000
        // of 12,000,000 gives 250, shown as 25%. The query is repeated so that results from the
        // partly built index appear.
        if (total > 0) {
            ProgressBar1->setRange(0, 1000);
            ProgressBar1->setValue(int(done * 1000 / total));
        } else {
            ProgressBar1->setRange(0, 0);   // under way, the size not yet known
        }
        ProgressBar1->show();
        query();
    });
    connect(service_, &SearchService::ready, this, [this] {
        ProgressBar1->hide();
        query();
    });
    connect(service_, &SearchService::updated, this, &Taraf::query);
    connect(service_, &SearchService::failed, this, [this](const QString& message) {
        ProgressBar1->hide();
        // Errors from the service are reported only while the window is visible.
        if (isVisible())
            reportError(Error(ErrorKind::Generic, QStringLiteral("Arama yapılamıyor: %1").arg(message)));
    });

    resize(kOuterWidth - 8, kOuterHeight - 27);
}

void Taraf::placeForFirstShowing()
{
    centreOnScreen();
    // The field takes the focus so the user can type at once.
    Edit1->setFocus(Qt::OtherFocusReason);
}

void Taraf::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    // A choice left from an earlier opening is dropped.
    chosen_.reset();
    // The index is checked at every opening: built when missing, made anew
    // when another program changed the content file.
    service_->prepare();
    // Shown at once: a large file's index takes a while to be opened,
    // checked or begun.
    if (!service_->isReady()) {
        ProgressBar1->setRange(0, 0);
        ProgressBar1->show();
    }
    // Selecting the old text lets new typing replace it.
    Edit1->selectAll();
    Edit1->setFocus(Qt::OtherFocusReason);
}

void Taraf::query()
{
    const QString text = Edit1->text();
    // Blank or whitespace-only text clears the list and status without asking the service, and
    // more_ is set false so scrolling asks for no further pages.
    if (text.trimmed().isEmpty()) {
        model_->setResults({});
        setStatus(QString());
        showSuggestion(QString());
        more_ = false;
        return;
    }
    // The answer comes back through the results signal, which build() connects to takeResults.
    service_->search(text, limit_);
}

void Taraf::takeResults(const QString& text, const QList<search::Result>& results, bool more,
                        const QString& suggestion)
{
    // Answers for a text no longer in the field are dropped.
    if (text != Edit1->text())
        return;
    const bool hadCurrent = ListBox1->currentIndex().isValid();
    model_->setResults(results);
    more_ = more;
    // If no row was current, the first one becomes current. With the list focused it is also
    // selected; otherwise NoUpdate leaves it unselected, and the delegate paints it as the row
    // Enter opens.
    if (!hadCurrent && !results.isEmpty()) {
        if (ListBox1->hasFocus())
            ListBox1->setCurrentIndex(model_->index(0));
        else
            ListBox1->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
    }
    if (results.isEmpty())
        setStatus(service_->isReady() ? QStringLiteral("Sonuç yok") : QString());
    else
        setStatus(more ? QStringLiteral("%1'den çok sonuç").arg(results.size())
                       : QStringLiteral("%1 sonuç").arg(results.size()));
    showSuggestion(suggestion);
}

void Taraf::setStatus(const QString& text)
{
    // An unchanged text returns early, so no repeated accessibility events are sent.
    if (Label1->text() == text)
        return;
    Label1->setText(text);
    Label1->setAccessibleName(text.isEmpty() ? QStringLiteral("Sonuç sayısı") : text);
    // Read out where the user types: the field's description tells the count.
    Edit1->setAccessibleDescription(
        (text.isEmpty() ? QString() : text + QStringLiteral(". "))
        + QStringLiteral("Ana pencerede Ctrl+F ile açılır. Yazdıkça sonuçlar listelenir; aşağı ok sonuçlara "
                         "geçer, Enter seçili sonucu açar, Esc kapatır."));
    // The events are sent only when an accessibility client is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent nameChanged(Label1, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
        QAccessibleEvent descriptionChanged(Edit1, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&descriptionChanged);
    }
}

void Taraf::showSuggestion(const QString& suggestion)
{
    // The suggestion is kept for takeSuggestion, which is reached both from the link and from
    // Enter.
    suggestion_ = suggestion;
    if (suggestion.isEmpty()) {
        Label2->hide();
        Label2->clear();
        return;
    }
    const QString plain = QStringLiteral("Bunu mu demek istediniz: %1?").arg(suggestion);
    // The link text is HTML-escaped, and the accessible name carries the same sentence without
    // markup.
    Label2->setText(QStringLiteral("Bunu mu demek istediniz: <a href=\"suggestion\">%1</a>?").arg(suggestion.toHtmlEscaped()));
    Label2->setAccessibleName(plain);
    Label2->show();
    if (QAccessible::isActive()) {
        QAccessibleEvent shown(Label2, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&shown);
    }
}

bool Taraf::takeSuggestion()
{
    // Returning false lets Enter fall through to opening a row.
    if (suggestion_.isEmpty())
        return false;
    // It is copied first because showSuggestion(QString()) empties suggestion_. setText then fires
    // textChanged, which searches again for the suggested text.
    const QString text = suggestion_;
    showSuggestion(QString());
    Edit1->setText(text);
    Edit1->setFocus(Qt::OtherFocusReason);
    return true;
}

void Taraf::choose(const QModelIndex& index)
{
    // An invalid index, such as Enter on an empty list, does nothing.
    if (!index.isValid())
        return;
    const qint64 id = model_->at(index.row()).id;
    // Said here, with "Ara" still open, rather than found out after it closed.
    if (const QString why = whyNotOpenable(id); !why.isEmpty()) {
        reportError(Error(ErrorKind::Generic, QStringLiteral("Bu sonuç açılamıyor: %1").arg(why)));
        return;
    }
    // The id waits in chosen_ until showChosen takes it.
    chosen_ = id;
    close();
}

QString Taraf::whyNotOpenable(qint64 id)
{
    // The checks run in order: the entry is still in the index, its topic is in range and
    // DataModule2 exists, the topic's cursor exists, and the cursor has the row. An empty result
    // means the entry can be opened.
    const search::EntryText entry = service_->entryText(id);
    if (!entry.found)
        return QStringLiteral("kayıt dizinde artık yok; aramayı yeniden yapın");
    if (entry.topic < 0 || entry.topic >= kSearchTopicCount || !DataModule2)
        return QStringLiteral("kaydın konusu bilinmiyor");
    const SearchTopic& topic = kSearchTopics[entry.topic];
    const Cursor* cursor = DataModule2->cursor(QString::fromLatin1(topic.cursor));
    if (!cursor)
        return QStringLiteral("\"%1\" penceresi yok").arg(QString::fromUtf8(topic.caption));
    if (search::findEntryRow(*cursor, QString::fromLatin1(topic.nameColumn), entry.name, entry.body) < 0)
        return entry.name.isEmpty() ? QStringLiteral("kaydın adı boş ve içerikte böyle bir kayıt yok")
                                    : QStringLiteral("\"%1\" kaydı içerikte artık yok").arg(entry.name);
    return {};
}

int Taraf::showChosen()
{
    // Each choice is consumed once. The return value is the topic index after the cursor has been
    // moved to the entry, or -1 when there is no choice or the move fails.
    if (!chosen_)
        return -1;
    const qint64 id = *chosen_;
    chosen_.reset();
    const search::EntryText entry = service_->entryText(id);
    if (!entry.found || !DataModule2)
        return -1;
    const SearchTopic& topic = kSearchTopics[entry.topic];
    Cursor* cursor = DataModule2->cursor(QString::fromLatin1(topic.cursor));
    if (!cursor || !search::moveToEntry(*cursor, QString::fromLatin1(topic.nameColumn), entry.name, entry.body))
        return -1;
    return entry.topic;
}

void Taraf::keyPressEvent(QKeyEvent* event)
{
    // Escape discards any choice, so showChosen returns -1.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        chosen_.reset();
        close();
        return;
    }
    Form::keyPressEvent(event);
}

bool Taraf::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled here; all other events go to Form.
    if (event->type() != QEvent::KeyPress)
        return Form::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        // Nothing found and a suggestion shown: Enter takes it.
        if (watched == Edit1 && model_->rowCount() == 0 && takeSuggestion())
            return true;
        // Without a current row, Enter opens the first result; with no results the index stays
        // invalid and choose() ignores it.
        QModelIndex current = ListBox1->currentIndex();
        if (!current.isValid() && model_->rowCount() > 0)
            current = model_->index(0);
        choose(current);
        return true;
    }
    // The arrows and page keys take the user into the list (the focus goes
    // with them); typing there goes on in the field.
    if (watched == Edit1) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // With no results, the arrow and page keys are swallowed and the focus stays in the
            // field.
            if (model_->rowCount() == 0)
                return true;
            ListBox1->setFocus(Qt::OtherFocusReason);
            if (ListBox1->currentIndex().isValid() && !ListBox1->selectionModel()->isSelected(ListBox1->currentIndex())) {
                // The first press selects the row shown as the one Enter opens.
                ListBox1->setCurrentIndex(ListBox1->currentIndex());
                return true;
            }
            // Otherwise the key is passed to the list, which moves from its current row.
            QApplication::sendEvent(ListBox1, event);
            return true;
        default:
            break;
        }
    } else if (watched == ListBox1 && !key->text().isEmpty() && key->text().at(0).isPrint()
               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Printable keys without Ctrl or Alt move the focus back to the field and are typed there;
        // combinations with those modifiers stay with the list.
        Edit1->setFocus(Qt::OtherFocusReason);
        QApplication::sendEvent(Edit1, event);
        return true;
    }
    return Form::eventFilter(watched, event);
}
