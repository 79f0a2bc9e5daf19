#include "hakf.h"

Thakf::Thakf() { setObjectName(QStringLiteral("hakf")); }

void Thakf::build()
{
    setWindowTitle(QStringLiteral("Hakkında"));
}
