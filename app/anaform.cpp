#include "anaform.h"

#include "application.h"
#include "hakf.h"
#include "padisahf.h"
#include "topicwindow.h"
#include "windowset.h"

Tanaform::Tanaform() { setObjectName(QStringLiteral("anaform")); }

void Tanaform::build()
{
    setWindowTitle(QStringLiteral("Kestuva Tarihi"));
    resize(772, 545);
}

void Tanaform::BitBtn1Click() { devletf->showModal(); }
void Tanaform::BitBtn2Click() { savasf->showModal(); }
void Tanaform::BitBtn3Click() { kisilerf->showModal(); }
void Tanaform::BitBtn4Click()
{
    KApplication::instance()->createWindow(padisahf);
    padisahf->show();
    padisahf->raise();
}
void Tanaform::BitBtn5Click() { donemf->showModal(); }
void Tanaform::BitBtn6Click() { anlasmaf->showModal(); }
void Tanaform::BitBtn7Click() { olayf->showModal(); }
void Tanaform::BitBtn8Click() { kronof->showModal(); }
void Tanaform::BitBtn9Click() { hakf->showModal(); }
void Tanaform::BitBtn10Click() { close(); }
