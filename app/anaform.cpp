// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "anaform.h"

#include "application.h"
#include "araf.h"
#include "builtinpictures.h"
#include "error.h"
#include "flatbutton.h"
#include "hakf.h"
#include "hint.h"
#include "layoutfont.h"
#include "marchplayer.h"
#include "padisahf.h"
#include "sharppicture.h"
#include "statusbar.h"
#include "timelinef.h"
#include "topicwindow.h"
#include "windowset.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

namespace {

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(role, colour);
    widget->setPalette(pal);
}

// Background colour of the main window, set in build().
const QColor kWindowColour(0, 114, 168);   // 11039232
const QColor kNavy(0, 0, 128);

// The button band, in tab order.
struct BandButtonRow {
    int number;   // BitBtn<number>
    const char* caption;
    int left, top;
    void (Tanaform::*handler)();
};
// Row order is tab order, not button number order. The buttons sit in two rows (top 4 and 32) of
// five columns 160 pixels apart from left 20, so each 120-wide button leaves a 40-pixel gap to the
// next.
const BandButtonRow kBandButtons[] = {
    {5, "Dönemler", 20, 4, &Tanaform::BitBtn5Click},
    {1, "Devlet Teşkilatı", 180, 32, &Tanaform::BitBtn1Click},
    {2, "Savaşlar", 340, 4, &Tanaform::BitBtn2Click},
    {3, "Önemli Kişiler", 180, 4, &Tanaform::BitBtn3Click},
    {4, "Padişahlar", 20, 32, &Tanaform::BitBtn4Click},
    {6, "Antlaşmalar", 340, 32, &Tanaform::BitBtn6Click},
    {7, "Önemli Olaylar", 500, 4, &Tanaform::BitBtn7Click},
    {8, "Kronoloji", 500, 32, &Tanaform::BitBtn8Click},
    {9, "Hakkında", 660, 4, &Tanaform::BitBtn9Click},
    {10, "Çıkış", 660, 32, &Tanaform::BitBtn10Click},
};

// The button that shows each topic of the search (in the order of kSearchTopics).
void (Tanaform::*const kSearchTopicButtons[])() = {
    &Tanaform::BitBtn4Click,
    &Tanaform::BitBtn5Click,
    &Tanaform::BitBtn8Click,
    &Tanaform::BitBtn7Click,
    &Tanaform::BitBtn2Click,
    &Tanaform::BitBtn6Click,
    &Tanaform::BitBtn3Click,
    &Tanaform::BitBtn1Click,
};

// Runs a click handler; an error it raises goes to the standard error box.
template <class Handler>
auto guarded(Tanaform* form, Handler handler)
{
    // The lambda holds copies of the form pointer and the member pointer, so it can be handed to
    // connect() and outlive this call; exceptions other than Error are not caught here.
    return [form, handler] {
        try {
            (form->*handler)();
        } catch (const Error& e) {
            reportError(e);
        }
    };
}

}   // namespace

BackdropBox::BackdropBox(QWidget* parent) : QWidget(parent) {}

// update() only schedules a repaint; the new picture is drawn at the next paintEvent.
void BackdropBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

// Truncation matters for odd differences. A box 101 wide and a picture 100 wide give 0, and a box
// 100 and a picture 101 also give 0 (not -1, as flooring would give). A box 772x415 and a picture
// 800x400 give (-14, 7), so 14 pixels are cut from each side.
QPoint BackdropBox::pictureOffset(QSize box, QSize picture)
{
    // C++ division truncates toward zero, as the layout asks.
    return QPoint((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2);
}

void BackdropBox::paintEvent(QPaintEvent*)
{
    // With no picture nothing is drawn at all.
    if (m_picture.isNull())
        return;
    QPainter p(this);
    // deviceIndependentSize() divides the pixel size by the image's device pixel ratio, so a 2x
    // picture is centred by its logical size, not its pixel count.
    p.drawImage(pictureOffset(size(), m_picture.deviceIndependentSize().toSize()), m_picture);
}

void BandButton::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Return or Enter presses the button; with any modifier, and for every other key
    // (Space included), the QPushButton handling runs.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

Tanaform::Tanaform() { setObjectName(QStringLiteral("anaform")); }

QString Tanaform::marchFile() { return QStringLiteral("C:\\KESTUVA\\kestuva.mp3"); }

void Tanaform::build()
{
    askFrameAhead(this);   // answered while the window is built
    setWindowTitle(QStringLiteral("Kestuva Tarihi"));
    setFont(msSansSerif(11));
    // Without auto-fill the Window colour of the palette would not be painted behind the children.
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, kWindowColour);

    Image1 = new BackdropBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPicture(sharppicture::forRatio(builtInPicture(u"backdrop.jpg"), QStringLiteral(":/kestuva/backdrop.jpg"),
                                              qGuiApp->devicePixelRatio()));
    Image1->setAccessibleName(QStringLiteral("Arma"));

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    const QString title = QStringLiteral("KESTUVA TARİHİ");
    // Each label is placed and sized by hand to the extent of the title in its own font; there is
    // no layout manager. `title` is captured by reference and is only valid while build() runs,
    // which is the only place the lambda is called.
    auto makeTitle = [this, &title](const char* name, QPoint at, const QColor& colour) {
        auto* label = new QLabel(title, Panel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(timesNewRoman(37, true));
        label->setTextFormat(Qt::PlainText);
        setColour(label, QPalette::WindowText, colour);
        label->setGeometry(QRect(at, textExtent(label->font(), title)));
        return label;
    };
    // The black copy first, the navy one over it: a shadow to the lower right.
    Label1 = makeTitle("Label1", QPoint(233, 2), Qt::black);
    // Made after Label1, so it is drawn above it; the black copy shows 3 pixels to the right and 1
    // below.
    Label2 = makeTitle("Label2", QPoint(230, 1), kNavy);

    const QImage loudspeaker = builtInPicture(u"hoparlor.bmp");
    // Both march buttons share the glyph, the top of 7 and the 34x30 size; only the name, left
    // edge and tooltip differ.
    auto makeMarchButton = [this, &loudspeaker](const char* name, int left, const QString& hint) {
        auto* button = new FlatButton(Panel1);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, 7, 34, 30);
        button->setGlyph(loudspeaker);
        button->setSharpGlyph(QStringLiteral(":/kestuva/hoparlor@2x.bmp"));
        button->setToolTip(hint);
        return button;
    };
    // Stop sits at the right end of the title band (744), play at the left (24).
    SpeedButton1 = makeMarchButton("SpeedButton1", 744, QStringLiteral("Mehter marşını durdur"));
    SpeedButton2 = makeMarchButton("SpeedButton2", 24, QStringLiteral("Mehter marşını çal"));
    connect(SpeedButton1, &QAbstractButton::clicked, this, guarded(this, &Tanaform::SpeedButton1Click));
    connect(SpeedButton2, &QAbstractButton::clicked, this, guarded(this, &Tanaform::SpeedButton2Click));

    Panel2 = new BevelPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    const QFont captionFont = msSansSerif(11, true);
    // Buttons are made in number order and stored at BitBtn[n], so BitBtn[0] stays null. Text,
    // geometry and handlers come from kBandButtons below.
    for (int n = 1; n <= 10; ++n) {
        auto* button = new BandButton(Panel2);
        button->setObjectName(QStringLiteral("BitBtn%1").arg(n));
        button->setFont(captionFont);
        button->setCursor(Qt::PointingHandCursor);
        // No button becomes the dialog default, so Enter only presses the focused button through
        // BandButton::keyPressEvent.
        button->setAutoDefault(false);
        setColour(button, QPalette::ButtonText,
                  n <= 4 ? QColor(Qt::black) : QGuiApplication::palette().color(QPalette::WindowText));
        BitBtn[n] = button;
    }
    QWidget* previous = nullptr;
    for (const BandButtonRow& row : kBandButtons) {
        BandButton* button = BitBtn[row.number];
        // Captions hold Turkish letters, hence the UTF-8 decoding.
        button->setText(QString::fromUtf8(row.caption));
        button->setGeometry(row.left, row.top, 120, 25);
        connect(button, &QAbstractButton::clicked, this, guarded(this, row.handler));
        // The tab chain is built pair by pair in table order, starting at BitBtn5.
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }

    StatusBar1 = new StatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setPanels({{380, maker::copyrightLine + QStringLiteral("          http://") + maker::webAddress},
                           {0, maker::acknowledgement(true)}});

    FlatHint1 = new FlatHint(this);
    FlatHint1->look.font = msSansSerif(11);
    FlatHint1->install();

    // BitBtn5 is first in the tab order, so the window opens with the focus there.
    BitBtn[5]->setFocus();

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, guarded(this, &Tanaform::ShowSearch));
    auto* timeline = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(timeline, &QShortcut::activated, this, guarded(this, &Tanaform::ShowTimeline));
    // The same two from a menu on the window, so that they can be found
    // without knowing the keys (the keys are the shortcuts' own).
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The tab before the key text makes a Qt menu show the keys in its shortcut column. The action
    // gets no shortcut of its own, so Ctrl+F and Ctrl+T fire only through the QShortcut objects
    // and never twice.
    auto addCommand = [this](const QString& text, const QKeySequence& keys, void (Tanaform::*handler)()) {
        auto* action = new QAction(text + u'\t' + keys.toString(QKeySequence::NativeText), this);
        connect(action, &QAction::triggered, this, guarded(this, handler));
        addAction(action);
    };
    addCommand(QStringLiteral("Ara"), QKeySequence::Find, &Tanaform::ShowSearch);
    addCommand(QStringLiteral("Zaman Çizelgesi"), QKeySequence(Qt::CTRL | Qt::Key_T), &Tanaform::ShowTimeline);
    setAccessibleDescription(QStringLiteral(
        "Ara: Ctrl+F. Zaman Çizelgesi: Ctrl+T. İkisi de pencerenin sağ tık menüsünde."));

    mp = new MarchPlayer(this);
    mp->FileName = marchFile();
    mp->AutoOpen = true;
    mp->AutoRewind = true;
    // AutoOpen is set just above, so the march file is always opened during build.
    if (mp->AutoOpen)
        mp->open();

    // Restored: 780 x 572 outside (772 x 545 inside), centred on the desktop;
    // opened maximized. The window manager keeps the place and size the
    // window has when it is first shown as the ones to restore to.
    resize(772, 545);
    // Called directly because a resize of a hidden widget does not run resizeEvent at once; the
    // bands must have their places before the window is centred and shown.
    layoutBands();
    centreFrameOnScreen(this, kDesignedFrame);
    setWindowState(Qt::WindowMaximized);
}

void Tanaform::layoutBands()
{
    // Returns when build() has not yet made the controls, for a resize event that comes before it.
    if (!Image1)
        return;
    // Bands are stacked top to bottom. For a 772x545 window: title 0 to 44, buttons 44 to 105,
    // status bar 520 to 545, and the backdrop from 105 with height 545 - 25 - 105 = 415. std::max
    // keeps that height at 0 when the window is under 130 high.
    const int w = width();
    Panel1->setGeometry(0, 0, w, kTitleBandHeight);
    Panel2->setGeometry(0, kTitleBandHeight, w, kButtonBandHeight);
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, w, kStatusBarHeight);
    const int top = kTitleBandHeight + kButtonBandHeight;
    Image1->setGeometry(0, top, w, std::max(0, height() - kStatusBarHeight - top));
}

void Tanaform::resizeEvent(QResizeEvent* event)
{
    // Base handling first, then the children follow the new size.
    Form::resizeEvent(event);
    layoutBands();
}

void Tanaform::BitBtn1Click() { devletf->showModal(); }
void Tanaform::BitBtn2Click() { savasf->showModal(); }
void Tanaform::BitBtn3Click() { kisilerf->showModal(); }
void Tanaform::BitBtn4Click()
{
    // Unlike the other buttons, each click builds a new padisah window through createWindow,
    // points padisahf at it and shows it modeless.
    KApplication::instance()->createWindow(padisahf);
    padisahf->show();
    padisahf->raise();
}
void Tanaform::BitBtn5Click() { donemf->showModal(); }
void Tanaform::BitBtn6Click() { anlasmaf->showModal(); }
void Tanaform::BitBtn7Click() { olayf->showModal(); }
void Tanaform::BitBtn8Click() { kronof->showModal(); }
void Tanaform::BitBtn9Click() { hakf->showModal(); }
// If this form is the application's main window, KApplication's event filter turns this close into
// terminate().
void Tanaform::BitBtn10Click() { close(); }
void Tanaform::SpeedButton1Click() { mp->stop(); }
void Tanaform::SpeedButton2Click() { mp->play(); }
void Tanaform::ShowSearch()
{
    // Made on first use and reused afterwards; if building throws, createWindow leaves araf null
    // and passes the error on.
    if (!araf)
        KApplication::instance()->createWindow(araf);
    araf->showModal();
    // Runs once the modal showing is over. A negative result means nothing was chosen; otherwise
    // the value indexes kSearchTopicButtons, e.g. 0 runs BitBtn4Click.
    if (const int topic = araf->showChosen(); topic >= 0)
        (this->*kSearchTopicButtons[topic])();
}
void Tanaform::ShowTimeline()
{
    // The signal is connected only when the window is made, so each chosen entry runs one handler.
    // The range check drops a topic that has no button.
    if (!timelinef) {
        KApplication::instance()->createWindow(timelinef);
        connect(timelinef, &Ttimelinef::entryChosen, this, [this](int topic) {
            if (topic >= 0 && topic < int(std::size(kSearchTopicButtons)))
                guarded(this, kSearchTopicButtons[topic])();
        });
        // Centred at its first showing, the timeline taking the keys.
        timelinef->placeForFirstShowing();
    }
    // Show, raise and activate, so an existing timeline window that is behind others comes to the
    // front with the keyboard focus.
    timelinef->show();
    timelinef->raise();
    timelinef->activateWindow();
}
