#include "padisahf.h"

#include "datamodule.h"
#include "dbgrid.h"
#include "dbimage.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

const QColor lightPanel(232, 232, 232);
const QColor navy(0, 0, 128);
const QColor maroon(128, 0, 0);

QFont sansSerif(int pixels, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

QWidget* panel(const char* name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Temporary stand-ins for the shared data-aware label and memo: they show the
// field of the current row and nothing more.
class FieldLabel : public QLabel, public DataObserver {
public:
    FieldLabel(QWidget* parent, DataSource* source, const char* field)
        : QLabel(parent), source_(source), field_(QString::fromLatin1(field))
    {
        setTextFormat(Qt::PlainText);
        source_->addObserver(this);
        show_();
    }
    ~FieldLabel() override { source_->removeObserver(this); }
    void dataEvent(DataEvent, int) override { show_(); }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            adjustSize();
    }

private:
    void show_()
    {
        const Field* f = source_->cursor()->active() ? source_->cursor()->findField(field_) : nullptr;
        setText(f ? f->asString() : QString());
        adjustSize();
    }
    DataSource* source_;
    QString field_;
};

class FieldMemo : public QPlainTextEdit, public DataObserver {
public:
    FieldMemo(QWidget* parent, DataSource* source, const char* field)
        : QPlainTextEdit(parent), source_(source), field_(QString::fromLatin1(field))
    {
        setReadOnly(true);
        setTabChangesFocus(true);
        source_->addObserver(this);
        show_();
    }
    ~FieldMemo() override { source_->removeObserver(this); }
    void dataEvent(DataEvent, int) override { show_(); }

private:
    void show_()
    {
        const Field* f = source_->cursor()->active() ? source_->cursor()->findField(field_) : nullptr;
        setPlainText(f ? f->asString() : QString());
    }
    DataSource* source_;
    QString field_;
};

// The detail panel: captions and the labels of the current sultan's fields.
struct DetailItem {
    QLabel* Tpadisahf::*member;
    const char* name;
    int left, top, width, height;
    const char* caption;   // plain labels
    const char* field;     // data-aware labels
};

const DetailItem detailPanel[] = {
    {&Tpadisahf::Label1, "Label1", 20, 50, 50, 16, "Babası", nullptr},
    {&Tpadisahf::Label2, "Label2", 20, 69, 48, 16, "Annesi", nullptr},
    {&Tpadisahf::Label3, "Label3", 20, 91, 58, 16, "Doğumu", nullptr},
    {&Tpadisahf::Label4, "Label4", 20, 113, 41, 16, "Vefati", nullptr},
    {&Tpadisahf::Label5, "Label5", 20, 137, 62, 16, "Saltanati", nullptr},
    {&Tpadisahf::DBText1, "DBText1", 20, 13, 158, 29, nullptr, "ADI"},
    {&Tpadisahf::DBText2, "DBText2", 90, 47, 93, 16, nullptr, "BABASI"},
    {&Tpadisahf::DBText3, "DBText3", 90, 70, 98, 16, nullptr, "ANNESI"},
    {&Tpadisahf::DBText4, "DBText4", 90, 91, 167, 16, nullptr, "DOGUMU"},
    {&Tpadisahf::DBText5, "DBText5", 90, 112, 163, 16, nullptr, "OLUMU"},
    {&Tpadisahf::DBText6, "DBText6", 90, 137, 150, 16, nullptr, "SALTANATI"},
};

} // namespace

Tpadisahf::Tpadisahf() { setObjectName(QStringLiteral("padisahf")); }

void Tpadisahf::build()
{
    DataSource* source = DataModule2->dataSource(QStringLiteral("padisahd"));

    setWindowTitle(QStringLiteral("Padişahlar"));
    setFont(sansSerif(11, false));
    resize(784, 408);

    Panel1 = panel("Panel1", this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Panel1);

    Panel2 = panel("Panel2", Panel1);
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
    columns->addWidget(Panel3, 1);

    Panel4 = panel("Panel4", Panel3);
    Panel4->setFixedHeight(161);
    Panel4->setAutoFillBackground(true);
    QPalette panelPalette = Panel4->palette();
    panelPalette.setColor(QPalette::Window, lightPanel);
    Panel4->setPalette(panelPalette);

    for (const DetailItem& item : detailPanel) {
        QLabel* label = item.field ? new FieldLabel(Panel4, source, item.field) : new QLabel(Panel4);
        label->setObjectName(QString::fromLatin1(item.name));
        label->setTextFormat(Qt::PlainText);
        label->move(item.left, item.top);
        if (item.caption) {
            label->setFont(sansSerif(13, true));
            label->setText(QString::fromUtf8(item.caption));
            label->adjustSize();
        } else if (item.member == &Tpadisahf::DBText1) {
            label->setFont(sansSerif(24, true));
            setTextColour(label, Qt::black);
        } else {
            label->setFont(sansSerif(13, true));
            setTextColour(label, maroon);
        }
        this->*item.member = label;
    }

    auto* memo = new FieldMemo(Panel3, source, "ACIKLAMA");
    DBMemo1 = memo;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFont(sansSerif(13, true));
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette memoPalette = memo->palette();
    memoPalette.setColor(QPalette::Base, lightPanel);
    memoPalette.setColor(QPalette::Text, navy);
    memo->setPalette(memoPalette);
    auto* right = new QVBoxLayout(Panel3);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(Panel4);
    right->addWidget(DBMemo1, 1);

    DBImage1 = new DBImage(Panel4);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    DBImage1->setGeometry(409, 2, 150, 150);

    setTabOrder(DBGrid1, DBImage1);
    setTabOrder(DBImage1, DBMemo1);
    DBGrid1->setFocus();

    DBGrid1->setDataSource(source);
    DBImage1->setDataField(QStringLiteral("FOTO"));
    DBImage1->setDataSource(source);   // reads the portrait: may raise

    showMaximized();
}
