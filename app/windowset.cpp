#include "windowset.h"

#include "anaform.h"
#include "application.h"
#include "datamodule.h"
#include "hakf.h"
#include "padisahf.h"
#include "topicwindow.h"

Tanaform* anaform = nullptr;
Tdonemf* donemf = nullptr;
Tkronof* kronof = nullptr;
Tolayf* olayf = nullptr;
Tsavasf* savasf = nullptr;
Tanlasmaf* anlasmaf = nullptr;
Thakf* hakf = nullptr;
Tkisilerf* kisilerf = nullptr;
Tdevletf* devletf = nullptr;
Tpadisahf* padisahf = nullptr;

void createWindowSet(KApplication& app)
{
    app.createWindow(anaform);
    app.createWindow(DataModule2);
    app.createWindow(donemf);
    app.createWindow(kronof);
    app.createWindow(olayf);
    app.createWindow(savasf);
    app.createWindow(anlasmaf);
    app.createWindow(hakf);
    app.createWindow(kisilerf);
    app.createWindow(devletf);
}

void storePendingEdits()
{
    if (DataModule2)
        DataModule2->storePendingEdits();
}
