#pragma once

// The framework tests' application with an active document the test chooses, and a document
// that shows the model the test gives it.

#include "CityStandIns.h"
#include "FrameworkTestApp.h"
#include "svframework/OrvDocument.h"

namespace fwtest {

class DocumentApp : public TestApp {
public:
    using TestApp::TestApp;
    orv::OrvDocument* active = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return active; }
    orv::OrvDocument* ActiveDocument() override { return active; }
};

} // namespace fwtest
