#include "application.h"
#include "windowset.h"

int main(int argc, char** argv)
{
    KApplication app(argc, argv);
    app.beforeTeardown = storePendingEdits;
    return app.execute([&app] { createWindowSet(app); });
}
