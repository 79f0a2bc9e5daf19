// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "padisahf.h"

#include "datamodule.h"
#include "dbgrid.h"
#include "dbimage.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "layoutfont.h"

#include <QBoxLayout>
#include <QLabel>

#include <utility>

namespace {

// This one grey is shared by the grid's base, Panel4's background and the memo, so they read as
// one surface.
const QColor lightPanel(232, 232, 232);
const QColor navy(0, 0, 128);
const QColor maroon(128, 0, 0);

QFont sansSerif(int pixels, bool bold) { return msSansSerif(pixels, bold); }

// Both roles are set, so the colour holds for labels, which draw with WindowText, and for item
// views and editors, which draw with Text.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

// A plain named widget; it paints no background unless its caller turns on autoFillBackground.
QWidget* panel(const char* name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The detail panel: captions, and the labels of the current sultan's fields.
struct Caption {
    QLabel* Tpadisahf::*member;
    const char* name;
    int left, top;
    const char* text;
};

// Captions sit at x 20 and their values at x 90 on nearly the same tops, e.g. Label1 at 50 beside
// DBText2 at 47.
const Caption captions[] = {
    {&Tpadisahf::Label1, "Label1", 20, 50, "Babası"},
    {&Tpadisahf::Label2, "Label2", 20, 69, "Annesi"},
    {&Tpadisahf::Label3, "Label3", 20, 91, "Doğumu"},
    {&Tpadisahf::Label4, "Label4", 20, 113, "Vefati"},
    {&Tpadisahf::Label5, "Label5", 20, 137, "Saltanati"},
};

struct FieldText {
    DBText* Tpadisahf::*member;
    const char* name;
    int left, top, width, height;   // the designed size; the label then takes its text's
    const char* field;
    int fontPixels;
    QColor colour;
};

// DBText1 holds the name as the panel's 24-pixel heading and has no caption; the others are
// 13-pixel maroon values.
const FieldText values[] = {
    {&Tpadisahf::DBText1, "DBText1", 20, 13, 158, 29, "ADI", 24, Qt::black},
    {&Tpadisahf::DBText2, "DBText2", 90, 47, 93, 16, "BABASI", 13, maroon},
    {&Tpadisahf::DBText3, "DBText3", 90, 70, 98, 16, "ANNESI", 13, maroon},
    {&Tpadisahf::DBText4, "DBText4", 90, 91, 167, 16, "DOGUMU", 13, maroon},
    {&Tpadisahf::DBText5, "DBText5", 90, 112, 163, 16, "OLUMU", 13, maroon},
    {&Tpadisahf::DBText6, "DBText6", 90, 137, 150, 16, "SALTANATI", 13, maroon},
};

}   // namespace

Tpadisahf::Tpadisahf() { setObjectName(QStringLiteral("padisahf")); }

void Tpadisahf::build()
{
    // Every data control is bound to this one source, so moving the grid's current row updates the
    // texts, memo and portrait together.
    DataSource* source = DataModule2->dataSource(QStringLiteral("padisahd"));

    setWindowTitle(QStringLiteral("Padişahlar"));
    setFont(sansSerif(11, false));
    resize(784, 408);

    // Panel1 fills the whole form through a margin-free layout.
    Panel1 = panel("Panel1", this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Panel1);

    Panel2 = panel("Panel2", Panel1);
    // The grid's two columns, 18 + 170 = 188 pixels, fit within this fixed width of 210.
    Panel2->setFixedWidth(210);
    DBGrid1 = new DBGrid(Panel2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setFont(sansSerif(11, true));
    setTextColour(DBGrid1, navy);
    QPalette gridPalette = DBGrid1->palette();
    gridPalette.setColor(QPalette::Base, lightPanel);
    DBGrid1->setPalette(gridPalette);
    DBGrid1->setColumns({{QStringLiteral("KODU"), 18, {}, {}},
                         {QStringLiteral("ADI"), 170, sansSerif(9, false), maroon}});
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(DBGrid1);

    Panel3 = panel("Panel3", Panel1);
    auto* columns = new QHBoxLayout(Panel1);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(Panel2);
    // Stretch 1 gives Panel3 all the width left after Panel2's 210.
    columns->addWidget(Panel3, 1);

    Panel4 = panel("Panel4", Panel3);
    // Everything in Panel4 is placed absolutely; the lowest value ends at 137 + 16 = 153 and the
    // portrait at 2 + 150 = 152, both within 161.
    Panel4->setFixedHeight(161);
    Panel4->setAutoFillBackground(true);
    QPalette panelPalette = Panel4->palette();
    panelPalette.setColor(QPalette::Window, lightPanel);
    Panel4->setPalette(panelPalette);

    for (const Caption& c : captions) {
        auto* label = new QLabel(QString::fromUtf8(c.text), Panel4);
        label->setObjectName(QString::fromLatin1(c.name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(sansSerif(13, true));
        // Each caption gets exactly its text's extent at its set position.
        label->setGeometry(QRect(QPoint(c.left, c.top), textExtent(label->font(), label->text())));
        this->*c.member = label;
    }
    for (const FieldText& v : values) {
        auto* text = new DBText(Panel4);
        text->setObjectName(QString::fromLatin1(v.name));
        text->setGeometry(v.left, v.top, v.width, v.height);
        text->setFont(sansSerif(v.fontPixels, true));
        text->setTextColor(v.colour);
        text->setDataSource(source);
        text->setDataField(QString::fromLatin1(v.field));
        this->*v.member = text;
    }

    DBMemo1 = new DBMemo(Panel3);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setBorder(false);
    DBMemo1->setColor(lightPanel);
    DBMemo1->setFont(sansSerif(13, true));
    DBMemo1->setTextColor(navy);
    DBMemo1->setDataSource(source);
    DBMemo1->setDataField(QStringLiteral("ACIKLAMA"));
    auto* right = new QVBoxLayout(Panel3);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(Panel4);
    // With stretch 1 the memo takes all the height below Panel4.
    right->addWidget(DBMemo1, 1);

    DBImage1 = new DBImage(Panel4);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    // At x 409 the portrait is clear of the widest value, DBText4, which ends at 90 + 167 = 257.
    DBImage1->setGeometry(409, 2, 150, 150);

    // What assistive technology calls the controls: each caption names the
    // value beside it; the others are named here, the portrait by its sultan.
    const std::pair<QLabel*, DBText*> labelled[] = {
        {Label1, DBText2}, {Label2, DBText3}, {Label3, DBText4}, {Label4, DBText5}, {Label5, DBText6}};
    for (const auto& [caption, value] : labelled)
        caption->setBuddy(value);
    DBGrid1->setAccessibleName(QStringLiteral("Padişahlar"));
    DBText1->setAccessibleName(QStringLiteral("Adı"));
    DBMemo1->setAccessibleName(QStringLiteral("Açıklama"));
    DBImage1->setAccessibleName(QStringLiteral("Portre"));
    DBImage1->setProperty("accessibleNameField", QStringLiteral("ADI"));

    // Focus moves from the grid to the portrait, then to the memo.
    setTabOrder(DBGrid1, DBImage1);
    setTabOrder(DBImage1, DBMemo1);
    DBGrid1->setFocus();

    // The image's field is set before its source, so the read on binding already knows to use
    // FOTO.
    DBGrid1->setDataSource(source);
    DBImage1->setDataField(QStringLiteral("FOTO"));
    DBImage1->setDataSource(source);   // reads the portrait: may raise

    // Maximized last, after all binding, so a failed portrait read above exits before the window
    // appears.
    showMaximized();
}
