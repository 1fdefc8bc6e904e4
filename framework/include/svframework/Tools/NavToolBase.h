#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/Tool.h"

namespace orv {

// The camera navigation tool that sits at the bottom of a view's tool stack.
class SVFRAMEWORK_EXPORT NavToolBase : public Tool {
    Q_OBJECT
public:
    explicit NavToolBase(QObject* parent = nullptr);
    ~NavToolBase() override;

    bool isSuspended() const { return suspended(); }
    // Forgets the stored navigation view point, so that the next navigation starts afresh.
    virtual void ResetViewPoint();
};

} // namespace orv
