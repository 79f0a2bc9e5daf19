#include "topicwindow.h"

const TopicMember kDevletMember{"devletf", "Devlet Teşkilatı", 528, 478, "devletd", "DEVLET"};
const TopicMember kDonemMember{"donemf", "Dönemler", 528, 478, "donemd", "DONEM"};
const TopicMember kKronoMember{"kronof", "Kronoloji", 528, 478, "kronod", "KRONOLOJI"};
const TopicMember kOlayMember{"olayf", "Olaylar", 528, 478, "olayd", "OLAY"};
const TopicMember kSavasMember{"savasf", "Savaşlar", 528, 478, "savasd", "SAVAS"};
const TopicMember kAnlasmaMember{"anlasmaf", "Antlaşmalar", 534, 478, "antlasmad", "ANLASMA"};
const TopicMember kKisilerMember{"kisilerf", "Önemli Kişiler", 528, 478, "kisilerd", "KISI"};

TopicWindow::TopicWindow(const TopicMember& member, QWidget* parent) : Form(parent), member_(member)
{
    setObjectName(QString::fromLatin1(member.objectName));
}

void TopicWindow::build()
{
    setWindowTitle(QString::fromUtf8(member_.caption));
    // Outer size less the designed frame (8 px across, 27 px down).
    resize(member_.outerWidth - 8, member_.outerHeight - 27);
}
