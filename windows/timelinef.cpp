// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "timelinef.h"

#include "datamodule.h"
#include "entrylocator.h"
#include "error.h"
#include "fieldlink.h"
#include "layoutfont.h"
#include "timelineloader.h"
#include "timelineview.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>

Ttimelinef* timelinef = nullptr;

namespace {

// The entries without a year, read from the content as it is: a list of
// any length is made at once.
class UnknownModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Resets the whole model so that any attached view drops its old rows; the shared pointer
    // keeps the content alive for as long as the list shows it, even after the loader hands out
    // newer content.
    void setContent(std::shared_ptr<const timeline::Content> content)
    {
        beginResetModel();
        content_ = std::move(content);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: valid parents have no rows, and before any content arrives the list is
        // empty.
        return parent.isValid() || !content_ ? 0 : int(content_->unknown.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rows past the end are refused, so an index left over from before a reset gives an empty
        // value instead of reading out of range.
        if (!content_ || !index.isValid() || index.row() >= rowCount())
            return {};
        // The row's value in unknown is an index into entries; Qt::UserRole hands it back as is,
        // and build passes it to openEntry when a row is activated.
        const int entry = content_->unknown[size_t(index.row())];
        if (role == Qt::UserRole)
            return entry;
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const timeline::Entry& e = content_->entries[size_t(entry)];
        // Shown as the name followed by the lane's caption in brackets, both for the visible text
        // and for the text given to screen readers.
        return QStringLiteral("%1 (%2)").arg(e.name, timeline::laneCaption(e.lane));
    }

private:
    std::shared_ptr<const timeline::Content> content_;
};

// The window's first size in build is taken from these two, less fixed amounts: 992 × 593.
constexpr int kOuterWidth = 1000;
constexpr int kOuterHeight = 620;
// A picture wider than this is drawn larger, not only wider: its text and
// marks are scaled so that they keep their share of it.
constexpr double kDesignWidth = 1200;

// One cursor per lane, looked up in DataModule2 by the lane's cursor name; all entries stay null
// when DataModule2 does not exist.
std::array<Cursor*, timeline::LaneCount> laneCursors()
{
    std::array<Cursor*, timeline::LaneCount> cursors{};
    if (DataModule2)
        for (int lane = 0; lane < timeline::LaneCount; ++lane)
            cursors[size_t(lane)] = DataModule2->cursor(QString::fromLatin1(timeline::laneCursor(lane)));
    return cursors;
}

}   // namespace

// Only names the object; the widgets are made later, in build.
Ttimelinef::Ttimelinef() { setObjectName(QStringLiteral("timelinef")); }

Ttimelinef::~Ttimelinef() = default;

// Makes the toolbar, the timeline, the hidden list of entries without a year and the status line,
// and wires them together. Loading is started last, so that the progress and ready signals find
// every widget already made and connected.
void Ttimelinef::build()
{
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("Zaman Çizelgesi"));
    setFont(msSansSerif(11));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto* tools = new QHBoxLayout;
    // Each button gets an object name and has autoDefault off, so no button becomes a default one
    // that Enter would press.
    auto makeButton = [this, tools](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        tools->addWidget(b);
        return b;
    };
    Button1 = makeButton("Button1", QStringLiteral("Tümü"));
    Button1->setToolTip(QStringLiteral("Bütün yılları göster (Ctrl+0)"));
    Button2 = makeButton("Button2", QStringLiteral("Yılı bilinmeyen"));
    Button2->setCheckable(true);
    Button3 = makeButton("Button3", QStringLiteral("Dışa aktar…"));
    Button4 = makeButton("Button4", QStringLiteral("Yazdır…"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Progress comes in thousandths of the work.
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setFormat(QStringLiteral("Yıllar okunuyor… %p%"));
    ProgressBar1->hide();
    tools->addWidget(ProgressBar1, 1);
    tools->addStretch();
    layout->addLayout(tools);

    View1 = new TimelineView(this);
    View1->setObjectName(QStringLiteral("View1"));
    layout->addWidget(View1, 1);
    ListBox1 = new QListView(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Yılı bilinmeyen"));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setMaximumHeight(150);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list owns the model, which stays empty until contentReady gives it the loaded content.
    ListBox1->setModel(new UnknownModel(ListBox1));
    ListBox1->hide();
    layout->addWidget(ListBox1);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    layout->addWidget(Label1);
    // Tab goes from the timeline to the first button, so the timeline comes first in the focus
    // chain.
    setTabOrder(View1, Button1);

    // The loader gets the lane cursors as they are at build time; as a child of the window it is
    // destroyed with it.
    loader_ = new timeline::Loader(laneCursors(), this);
    connect(loader_, &timeline::Loader::progress, this, [this](int permille) {
        ProgressBar1->setValue(permille);
        // Visible only while loading goes on: 500 shows 50%, and 1000 hides the bar.
        ProgressBar1->setVisible(permille < 1000);
    });
    connect(loader_, &timeline::Loader::ready, this, &Ttimelinef::contentReady);
    connect(View1, &TimelineView::activated, this, &Ttimelinef::openMark);
    connect(View1, &TimelineView::currentChanged, this, &Ttimelinef::showStatus);
    connect(View1, &TimelineView::typedChanged, this, &Ttimelinef::showStatus);
    connect(Button1, &QPushButton::clicked, View1, &TimelineView::showWhole);
    // Checked shows the list, unchecked hides it.
    connect(Button2, &QPushButton::toggled, ListBox1, &QWidget::setVisible);
    // Export and printing can raise Error, so both run inside runGuarded.
    connect(Button3, &QPushButton::clicked, this, [this] { runGuarded([this] { exportWithDialog(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { runGuarded([this] { print(); }); });
    // The activated row's UserRole holds the entry index, not the row number.
    connect(ListBox1, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { openEntry(index.data(Qt::UserRole).toInt()); });

    resize(kOuterWidth - 8, kOuterHeight - 27);
    loader_->start();
}

void Ttimelinef::placeForFirstShowing()
{
    // OtherFocusReason is one the view treats like keyboard focus, so its first mark becomes
    // current and is scrolled into view.
    centreOnScreen();
    View1->setFocus(Qt::OtherFocusReason);
}

void Ttimelinef::contentReady()
{
    // The same shared content goes to the view and to the list, so both show the results of one
    // loading; the button counts the entries without a year.
    const std::shared_ptr<const timeline::Content> content = loader_->content();
    View1->setContent(content);
    static_cast<UnknownModel*>(ListBox1->model())->setContent(content);
    Button2->setText(QStringLiteral("Yılı bilinmeyen (%1)").arg(content->unknown.size()));
    showStatus();
}

void Ttimelinef::showStatus()
{
    // Before any content arrives the line stays empty.
    const timeline::Content* c = View1->content();
    if (!c) {
        Label1->clear();
        return;
    }
    QString text;
    if (!View1->typed().isEmpty())
        text = QStringLiteral("Aranan: %1    ").arg(View1->typed());
    // current() is a position in order, so it is mapped to its mark before describe.
    if (View1->current() >= 0)
        text += c->describe(c->order[size_t(View1->current())]);
    else {
        QStringList counts;
        // With no current mark, each lane's placed count over its total, such as 12/15, after the
        // lane's caption.
        for (int lane = 0; lane < timeline::LaneCount; ++lane)
            counts.append(QStringLiteral("%1 %2/%3").arg(timeline::laneCaption(lane)).arg(c->placed[lane]).arg(c->total[lane]));
        text += counts.join(QStringLiteral(", "));
    }
    Label1->setText(text);
}

void Ttimelinef::openMark(int mark)
{
    const timeline::Content* c = View1->content();
    // mark indexes the content's marks; values out of range, -1 among them, are ignored.
    if (c && mark >= 0 && mark < int(c->marks.size()))
        openEntry(c->marks[size_t(mark)].entry);
}

void Ttimelinef::openEntry(int entry)
{
    const timeline::Content* c = View1->content();
    // entry indexes entries. The lane's cursor must exist and be active; otherwise nothing happens
    // and entryChosen is not sent.
    if (!c || entry < 0 || entry >= int(c->entries.size()))
        return;
    const timeline::Entry& e = c->entries[size_t(entry)];
    Cursor* cursor = loader_->cursor(e.lane);
    if (!cursor || !cursor->active())
        return;
    const QString nameColumn = QString::fromLatin1(timeline::laneNameColumn(e.lane));
    const Field* description = cursor->findField(QStringLiteral("ACIKLAMA"));
    QString text;
    // The description is read from the entry's own row only while that row still exists in the
    // cursor; otherwise an empty text is passed on.
    if (description && e.row < cursor->recordCount())
        text = cursor->valueAt(e.row, description->index()).toString();
    const int topic = timeline::laneTopic(e.lane);
    try {
        // A false result means the row was not found, and nothing follows.
        if (!search::moveToEntry(*cursor, nameColumn, e.name, text))
            return;
    } catch (const Error& error) {
        // Errors from moving the cursor are reported here instead of reaching the caller, which is
        // either a signal connection or openMark.
        reportError(error);
        return;
    }
    // Shown after this event is handled: a topic window runs a loop of its own.
    QTimer::singleShot(0, this, [this, topic] { emit entryChosen(topic); });
}

void Ttimelinef::exportPicture(const QString& fileName, QSize size, bool whole) const
{
    // The format follows the name's ending, in any letter case.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const auto [wholeFrom, wholeTo] = View1->wholeSpan();
    const double from = whole ? wholeFrom : View1->viewFrom();
    const double to = whole ? wholeTo : View1->viewTo();
    // At least 200 × 120, the same least values the export dialog allows.
    size = size.expandedTo(QSize(200, 120));
    // Beyond 1200 pixels of width the picture is scaled up instead of showing more detail per
    // year: for 2400 × 1200 the scale is 2 and the view draws into 1200 × 600; for 800 × 600 the
    // scale stays 1 and the area is 800 × 600.
    const double scale = std::max(1.0, size.width() / kDesignWidth);
    const QRect area(0, 0, int(size.width() / scale), int(size.height() / scale));
    auto draw = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        View1->render(p, area, from, to);
    };
    // Every failure to write becomes an Error that names the file and the reason.
    auto fail = [&fileName](const QString& why) {
        throw Error(ErrorKind::Generic, QStringLiteral("%1 yazılamadı: %2").arg(fileName, why));
    };
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(size);
        // The view box equals the size, so the scaled drawing fills it at one unit per pixel.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Zaman Çizelgesi"));
        QPainter p;
        if (!p.begin(&svg))
            fail(QStringLiteral("dosya açılamadı"));
        draw(p);
        p.end();
    } else if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(fileName);
        pdf.setTitle(QStringLiteral("Zaman Çizelgesi"));
        // At 96 dots per inch a pixel is 72/96 of a point, so a picture 960 pixels wide gets a
        // page exactly 720 points wide with no margins, and is not rounded to a standard paper
        // size.
        pdf.setResolution(96);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / 96, size.height() * 72.0 / 96), QPageSize::Point,
                                  QString(), QPageSize::ExactMatch));
        QPainter p;
        if (!p.begin(&pdf))
            fail(QStringLiteral("dosya açılamadı"));
        draw(p);
        p.end();
    } else {
        // A new image's pixels are not set, so it is filled white first; the painter ends when the
        // inner block closes, before the image is saved.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            draw(p);
        }
        // With png or no ending, PNG is forced; any other ending leaves Qt to pick the format from
        // the name, and an ending it cannot write fails.
        if (!image.save(fileName, suffix == QLatin1String("png") || suffix.isEmpty() ? "PNG" : nullptr))
            fail(QStringLiteral("resim kaydedilemedi"));
    }
}

void Ttimelinef::exportWithDialog()
{
    QString chosenFilter;
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Dışa aktar"), QStringLiteral("zaman-cizelgesi.png"),
        QStringLiteral("PNG resmi (*.png);;SVG çizimi (*.svg);;PDF belgesi (*.pdf)"), &chosenFilter);
    // An empty name means the file dialog was cancelled.
    if (fileName.isEmpty())
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Dışa aktar"));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    width->setRange(200, 20000);
    height->setRange(120, 20000);
    // Sizes start at twice the view's own size, held within the spin boxes' ranges.
    width->setValue(View1->width() * 2);
    height->setValue(View1->height() * 2);
    width->setSuffix(QStringLiteral(" px"));
    height->setSuffix(QStringLiteral(" px"));
    auto* shown = new QRadioButton(QStringLiteral("Görünen yıllar"), &dialog);
    auto* all = new QRadioButton(QStringLiteral("Bütün yıllar"), &dialog);
    shown->setChecked(true);
    form->addRow(QStringLiteral("Genişlik"), width);
    form->addRow(QStringLiteral("Yükseklik"), height);
    form->addRow(shown);
    form->addRow(all);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Errors from writing go on to the caller, which from the button is runGuarded.
    exportPicture(fileName, QSize(width->value(), height->value()), all->isChecked());
}

void Ttimelinef::print()
{
    // Landscape, at the printer's high resolution; printTo draws the page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Zaman Çizelgesi"));   // the job's name, a file's
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setWindowTitle(QStringLiteral("Yazdır"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

int Ttimelinef::printTo(QPrinter& printer) const
{
    QPainter p;
    if (!p.begin(&printer))
        throw Error(ErrorKind::Generic, QStringLiteral("Yazdırılamadı"));
    // The printable part of the page in device pixels, inside the margins.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The page is drawn as a window 1200 pixels wide would be, scaled to it.
    const double scale = page.width() / kDesignWidth;
    // For a page 4800 pixels wide the scale is 4, and the drawing area is 1200 wide and a quarter
    // of the page's height.
    p.scale(scale, scale);
    // Uses the years the view shows now, not the whole span; the result is the number of marks
    // render drew.
    const int drawn = View1->render(p, QRect(0, 0, int(kDesignWidth), int(page.height() / scale)), View1->viewFrom(),
                                    View1->viewTo());
    // end tells whether the printer took the page; a failure raises like a failed begin.
    if (!p.end())
        throw Error(ErrorKind::Generic, QStringLiteral("Yazdırılamadı"));
    return drawn;
}
