#pragma once

#include "linebuffer/LineBufferExport.h"

// Point transformation applied while a line buffer loads FGF (x and y only).
class LINEBUFFER_EXPORT CSysTransformer {
public:
    virtual ~CSysTransformer();
    virtual void TransformPoint(double& x, double& y) = 0;
};
