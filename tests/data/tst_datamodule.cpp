#include "datatest.h"

class TestDatamodule : public QObject {
    Q_OBJECT
};

KESTUVA_TEST_MAIN(TestDatamodule)
#include "tst_datamodule.moc"
