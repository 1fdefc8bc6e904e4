#pragma once

#include "svframework/OrvDocument.h"

// The program's document: the framework's document of one open model, under the program's own
// class name.
class AtriumDoc : public orv::OrvDocument {
    Q_OBJECT
public:
    AtriumDoc();
    ~AtriumDoc() override;
};
