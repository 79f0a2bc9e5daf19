#pragma once

#include "form.h"

// The sultan window: a new, modeless instance on every request.
class Tpadisahf : public Form {
    Q_OBJECT
public:
    Tpadisahf();
    void build() override;
};
