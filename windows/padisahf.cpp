#include "padisahf.h"

Tpadisahf::Tpadisahf() { setObjectName(QStringLiteral("padisahf")); }

void Tpadisahf::build()
{
    setWindowTitle(QStringLiteral("Padişahlar"));
    resize(784, 408);
}
