// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "topicwindow.h"

#include "builtinpictures.h"
#include "datamodule.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "fieldlink.h"
#include "flatbutton.h"
#include "layoutfont.h"
#include "lookupbox.h"
#include "sharppicture.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

// One row for each window of the family, looked up by object name through topicMember. Each outer
// size is the designed client area plus the designed frame: for example, 528 − 8 = 520 and 478 −
// 27 = 451, which matches the client size the layout table is drawn for.
const TopicMember kTopicMembers[7] = {
    // window, caption, outer size, designed place, table, data source, name field,
    // second label and its top, memo read-only, memo first in tab order,
    // name text's left, top and designed width, top of "İleri"
    {"donemf", "Dönemler", 528, 478, 214, 150, "DONEM", "donemd", "DONEM", "Dönem", 43, true, true, 85, 46, 130, 40},
    {"kronof", "Kronoloji", 528, 478, 215, 96, "KRONOLOJI", "kronod", "KRONOLOJI", "Dönem", 45, false, true, 86, 48, 61, 40},
    {"olayf", "Olaylar", 528, 478, 153, 72, "ONEMLIOLAY", "olayd", "OLAY", "Açıklama", 44, true, true, 85, 45, 106, 40},
    {"savasf", "Savaşlar", 528, 478, 108, 91, "SAVASLAR", "savasd", "SAVAS", "Açıklama", 45, false, false, 85, 45, 5, 39},
    {"anlasmaf", "Antlaşmalar", 534, 478, 192, 77, "ANTLASMA", "antlasmad", "ANLASMA", "Dönem", 45, false, false, 86, 48, 5, 40},
    {"kisilerf", "Önemli Kişiler", 528, 478, 208, 61, "KISILER", "kisilerd", "KISI", "Dönem", 43, false, false, 85, 46, 5, 40},
    {"devletf", "Devlet Teşkilatı", 528, 478, 207, 103, "DEVLET", "devletd", "DEVLET", "Dönem", 43, false, false, 85, 46, 120, 40},
};

// Searches the seven rows linearly with strcmp. The argument must be a null-terminated string.
const TopicMember& topicMember(const char* objectName)
{
    for (const TopicMember& m : kTopicMembers)
        if (std::strcmp(m.objectName, objectName) == 0)
            return m;
    // An unknown name does not fail. It quietly gets the first row, "donemf".
    return kTopicMembers[0];
}

namespace {

// The frame a window was designed with: 4 px at each side, 23 px of title bar.
constexpr int kDesignedFrameWidth = 8;
// 4 px of bottom border plus 23 px of title bar.
constexpr int kDesignedFrameHeight = 27;

constexpr QRgb kPanelColour = qRgb(232, 232, 232);   // 15263976
constexpr QRgb kRed = qRgb(255, 0, 0);
// Zero is a sentinel, not a colour. setTextColour leaves the palette alone for it, so a control
// with this value keeps the system's text colour.
constexpr QRgb kWindowText = 0;   // the system's window-text colour

// Chooses what build makes for a layout entry. Memo entries are skipped there and made in
// completeForShowing.
enum class Kind { Panel,
                  Label,
                  LookupBox,
                  NameText,
                  SpeedButton,
                  Memo };

// One control of the family's layout, at the designed size (client 520 x 451).
// A null caption is the member's.
struct LayoutEntry {
    // Except for the panel and the memo, left and top are relative to Panel1, the parent of the
    // controls in between. The panel uses only its height, and a label uses only its place,
    // because it is sized to its text later.
    Kind kind;
    const char* name;
    int left, top, width, height;
    // Passed to msSansSerif together with bold.
    int fontPixels;
    bool bold;
    QRgb textColour;
    const char* caption;
    const char* picture;
};

// The order matters. The panel must come first, because every later control except the memo is
// created with Panel1 as its parent. The layout also holds exactly one captioned label and one
// uncaptioned label, which build tells apart to fill Label1 and Label2.
const LayoutEntry kLayout[] = {
    {Kind::Panel, "Panel1", 0, 0, 520, 72, 11, false, kWindowText, nullptr, nullptr},
    {Kind::Label, "Label1", 8, 16, 51, 16, 13, true, kWindowText, "Seçiniz", nullptr},
    {Kind::LookupBox, "DBLookupComboBox1", 85, 13, 188, 21, 11, true, kRed, nullptr, nullptr},
    {Kind::Label, "Label2", 8, 43, 50, 16, 13, true, kWindowText, nullptr, nullptr},
    {Kind::NameText, "DBText1", 85, 46, 120, 13, 11, true, kWindowText, nullptr, nullptr},
    {Kind::SpeedButton, "SpeedButton1", 346, 40, 75, 22, 11, true, kWindowText, "Geri", "geri.bmp"},
    {Kind::SpeedButton, "SpeedButton2", 434, 40, 75, 22, 11, true, kWindowText, "İleri", "ileri.bmp"},
    {Kind::Memo, "DBMemo1", 0, 72, 520, 379, 11, true, kWindowText, nullptr, nullptr},
};


// Sets both WindowText and Text, so the colour holds whether the widget paints its text as a label
// or as an edit field does.
void setTextColour(QWidget* w, QRgb colour)
{
    if (colour == kWindowText)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    p.setColor(QPalette::Text, QColor(colour));
    w->setPalette(p);
}

// The plain glyph comes from a built-in picture of the entry's file. The sharp glyph's name is
// derived from the same file under the ":/kestuva/" resource prefix.
QAbstractButton* makeSpeedButton(QWidget* parent, const LayoutEntry& entry)
{
    auto* button = new FlatButton(parent);
    button->setGlyph(builtInPicture(QString::fromLatin1(entry.picture)), 2);
    button->setSharpGlyph(sharppicture::twiceSizeName(QStringLiteral(":/kestuva/") + QLatin1String(entry.picture)));
    button->setText(QString::fromUtf8(entry.caption));
    return button;
}

}   // namespace

// Only names the object after the member. No controls exist until build runs.
TopicWindow::TopicWindow(const TopicMember& member, QWidget* parent) : Form(parent), member_(member)
{
    setObjectName(QString::fromLatin1(member.objectName));
}

DataSource* TopicWindow::source() const
{
    // Null when there is no DataModule2, so the button handlers do nothing before the data module
    // exists.
    return DataModule2 ? DataModule2->dataSource(QString::fromLatin1(member_.dataSource)) : nullptr;
}

// Lays out a vertical box with no margins: Panel1 at a fixed 72 px on top, and later the memo
// stretching below it. Each control is then positioned by hand from kLayout and shifted by the
// member's own values.
void TopicWindow::build()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(member_.caption));
    setFont(msSansSerif(11));
    const QString sourceName = QString::fromLatin1(member_.dataSource);
    const QString nameField = QString::fromLatin1(member_.nameField);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    for (const LayoutEntry& entry : kLayout) {
        if (entry.kind == Kind::Memo)
            continue;   // made when the window is first shown
        QWidget* control = nullptr;
        const QFont font = msSansSerif(entry.fontPixels, entry.bold);
        // A null caption takes the member's second label, such as "Dönem" or "Açıklama".
        const QString caption = entry.caption ? QString::fromUtf8(entry.caption)
                                              : QString::fromUtf8(member_.label2);
        switch (entry.kind) {
        case Kind::Panel: {
            Panel1 = new QFrame(this);
            Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);   // lowered outer, raised inner bevel
            Panel1->setLineWidth(1);
            Panel1->setMidLineWidth(0);
            Panel1->setFixedHeight(entry.height);
            Panel1->setAutoFillBackground(true);
            QPalette p = Panel1->palette();
            p.setColor(QPalette::Window, QColor(kPanelColour));
            Panel1->setPalette(p);
            layout->addWidget(Panel1);
            control = Panel1;
            break;
        }
        case Kind::Label: {
            // Sized to its text when the window is first shown.
            auto* label = new QLabel(Panel1);
            label->setTextFormat(Qt::PlainText);
            label->setFont(font);
            label->setText(caption);
            label->move(entry.left, entry.top);
            (entry.caption ? Label1 : Label2) = label;
            control = label;
            break;
        }
        case Kind::LookupBox:
            DBLookupComboBox1 = new DBLookupComboBox(Panel1);
            DBLookupComboBox1->setGeometry(entry.left, entry.top, entry.width, entry.height);
            DBLookupComboBox1->setFont(font);   // the height follows the font
            DBLookupComboBox1->setListSourceName(sourceName);
            DBLookupComboBox1->setKeyField(nameField);
            control = DBLookupComboBox1;
            break;
        case Kind::NameText:
            DBText1 = new DBText(Panel1);
            DBText1->setGeometry(entry.left, entry.top, entry.width, entry.height);
            DBText1->setFont(font);
            DBText1->setDataSourceName(sourceName);
            DBText1->setDataField(nameField);
            control = DBText1;
            break;
        case Kind::SpeedButton: {
            QAbstractButton* button = makeSpeedButton(Panel1, entry);
            button->setFont(font);
            button->setGeometry(entry.left, entry.top, entry.width, entry.height);
            (std::strcmp(entry.name, "SpeedButton1") == 0 ? SpeedButton1 : SpeedButton2) = button;
            control = button;
            break;
        }
        case Kind::Memo:
            break;
        }
        // control is always set at this point, because Memo entries were skipped before the
        // switch.
        control->setObjectName(QLatin1String(entry.name));
        setTextColour(control, entry.textColour);
    }

    // What the members differ in.
    Label2->move(Label2->x(), member_.label2Top);
    // These run after the loop, so they override kLayout's designed places. For example, kronof
    // moves the name text from 85,46 to 86,48.
    DBText1->move(member_.nameLeft, member_.nameTop);
    SpeedButton2->move(SpeedButton2->x(), member_.nextTop);
    // What assistive technology calls the controls: the captions name the
    // lookup box and the name text.
    Label1->setBuddy(DBLookupComboBox1);
    Label2->setBuddy(DBText1);
    // Keeps the panel out of the tab chain so that Tab moves only between its controls and the
    // memo.
    Panel1->setFocusPolicy(Qt::NoFocus);

    // Each click goes through runGuarded rather than calling the handler directly.
    connect(SpeedButton1, &QAbstractButton::clicked, this,
            [this] { runGuarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QAbstractButton::clicked, this,
            [this] { runGuarded([this] { SpeedButton2Click(); }); });

    // Sizes the client area, not the outer frame. For example, anlasmaf becomes 534 − 8 = 526 by
    // 451, six pixels wider than the designed layout.
    resize(member_.outerWidth - kDesignedFrameWidth, member_.outerHeight - kDesignedFrameHeight);
    move(member_.designedLeft, member_.designedTop);
}

// Calls complete() before returning memo_, because memo_ is set only in completeForShowing.
DBMemo* TopicWindow::DBMemo1()
{
    complete();
    return memo_;
}

// What only a shown window needs: the captions sized to their text, and the
// description memo, bound to the data source's current row.
void TopicWindow::completeForShowing()
{
    // Panel1 is null until build has run. Without build there are no labels or lookup box to size
    // or order against.
    if (!Panel1)
        return;
    // The labels are measured with their own fonts, which are the bold 13 px faces from kLayout.
    for (QLabel* label : {Label1, Label2})
        label->resize(textExtent(label->font(), label->text()));

    // kLayout holds a Memo entry, so the iterator found here always points to a real entry.
    const auto memoEntry = std::find_if(std::begin(kLayout), std::end(kLayout),
                                        [](const LayoutEntry& e) { return e.kind == Kind::Memo; });
    memo_ = new DBMemo(this);
    memo_->setObjectName(QLatin1String(memoEntry->name));
    memo_->setFont(msSansSerif(memoEntry->fontPixels, memoEntry->bold));
    setTextColour(memo_, memoEntry->textColour);
    memo_->setReadOnly(member_.memoReadOnly);
    // What assistive technology calls it: it holds the description.
    memo_->setAccessibleName(QStringLiteral("Açıklama"));
    memo_->setDataSourceName(QString::fromLatin1(member_.dataSource));
    memo_->setDataField(QStringLiteral("ACIKLAMA"));
    // Stretch factor 1 gives the memo all the height below the fixed panel.
    static_cast<QBoxLayout*>(layout())->addWidget(memo_, 1);
    // Puts the memo before or after the lookup box in the tab chain, matching the member's
    // memoFirst flag.
    if (member_.memoFirst)
        setTabOrder(memo_, DBLookupComboBox1);
    else
        setTabOrder(DBLookupComboBox1, memo_);
}

// Centred on the screen by the window's outer frame, then the first tab stop
// takes the focus.
void TopicWindow::placeForFirstShowing()
{
    // The focus goes to the same control that completeForShowing put first in the tab order.
    centreOnScreen();
    // DBMemo1() is used here instead of memo_, so the memo exists even if completeForShowing has
    // not yet run.
    if (member_.memoFirst)
        DBMemo1()->setFocus(Qt::OtherFocusReason);
    else
        DBLookupComboBox1->setFocus(Qt::OtherFocusReason);
}

// Steps the data source's cursor back one row. DBText1 and the memo are bound to that source and
// follow the change.
void TopicWindow::SpeedButton1Click()
{
    if (DataSource* s = source())
        s->cursor()->prior();
}

// The counterpart of SpeedButton1Click, moving the cursor one row forward.
void TopicWindow::SpeedButton2Click()
{
    if (DataSource* s = source())
        s->cursor()->next();
}

// Each subclass picks its row by object name. A misspelt name here would silently get the "donemf"
// row.
Tdevletf::Tdevletf() : TopicWindow(topicMember("devletf")) {}
Tdonemf::Tdonemf() : TopicWindow(topicMember("donemf")) {}
Tkronof::Tkronof() : TopicWindow(topicMember("kronof")) {}
Tolayf::Tolayf() : TopicWindow(topicMember("olayf")) {}
Tsavasf::Tsavasf() : TopicWindow(topicMember("savasf")) {}
Tanlasmaf::Tanlasmaf() : TopicWindow(topicMember("anlasmaf")) {}
Tkisilerf::Tkisilerf() : TopicWindow(topicMember("kisilerf")) {}
