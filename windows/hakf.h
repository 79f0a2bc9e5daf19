#pragma once

#include "form.h"

// The About window.
class Thakf : public Form {
    Q_OBJECT
public:
    Thakf();
    void build() override;
    void placeForFirstShowing() override { centreOnScreen(); }
};
