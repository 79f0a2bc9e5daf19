#include "hakf.h"

#include "layoutfont.h"
#include "statusbar.h"

#include <QLabel>
#include <QScreen>
#include <QShowEvent>

QString maker::acknowledgement(bool withScheme)
{
    return QStringLiteral("Bu program ") + (withScheme ? contributorScheme : QString()) + contributorSite
        + QStringLiteral(" 'un katkılarıyla hazırlanmıştır");
}

Thakf::Thakf()
{
    setObjectName(QStringLiteral("hakf"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void Thakf::build()
{
    setWindowTitle(QStringLiteral("Hakkinda"));
    setFont(msSansSerif(11, false));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(335, 266);   // outer 343 x 293

    const QFont lineFont = msSansSerif(16, true);
    const QFont titleFont = timesNewRoman(29, true);
    const QColor navy(0, 0, 128);
    const struct {
        QLabel* Thakf::*member;
        const char* name;
        int left, top;
        QString text;
        const QFont& font;
    } labels[] = {
        {&Thakf::Label2, "Label2", 40, 17, QStringLiteral("KESTUVA TARİHİ"), titleFont},
        {&Thakf::Label1, "Label1", 114, 64, QStringLiteral("Sürüm 1.0"), lineFont},
        {&Thakf::Label3, "Label3", 48, 96, maker::copyrightLine, lineFont},
        {&Thakf::Label4, "Label4", 84, 136, maker::email, lineFont},
        {&Thakf::Label5, "Label5", 60, 168, maker::webAddress, lineFont},
    };
    for (const auto& row : labels) {
        auto* label = new QLabel(row.text, this);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setFont(row.font);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, navy);
        label->setPalette(lp);
        label->move(row.left, row.top);
        label->adjustSize();
        this->*row.member = label;
    }

    StatusBar1 = new StatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setPanels({{0, maker::acknowledgement(false)}});
    StatusBar1->setGeometry(0, height() - 19, width(), 19);
}

void Thakf::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    if (StatusBar1)
        StatusBar1->setGeometry(0, height() - 19, width(), 19);
}

void Thakf::centreOuter(QSize outer)
{
    const QRect screen = this->screen()->geometry();
    move(screen.left() + std::max(0, (screen.width() - outer.width()) / 2),
         screen.top() + std::max(0, (screen.height() - outer.height()) / 2));
}

void Thakf::placeForFirstShowing()
{
    // Before the window system has put a frame around the window, the
    // designed outer size stands in for it.
    const QRect frame = frameGeometry();
    centreOuter(frame.size() == size() ? QSize(343, 293) : frame.size());
}

void Thakf::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    // Where the frame is known by now, centre on the real outer size.
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        const QRect frame = frameGeometry();
        if (frame.size() != size())
            centreOuter(frame.size());
    }
}
