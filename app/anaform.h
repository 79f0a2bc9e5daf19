#pragma once

#include "form.h"

// The main window.
class Tanaform : public Form {
    Q_OBJECT
public:
    Tanaform();
    void build() override;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
};
