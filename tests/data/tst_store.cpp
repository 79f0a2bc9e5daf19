#include "datatest.h"

class TestStore : public QObject {
    Q_OBJECT
};

KESTUVA_TEST_MAIN(TestStore)
#include "tst_store.moc"
