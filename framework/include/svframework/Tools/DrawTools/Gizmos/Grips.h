#pragma once

// The grips of the bounding-box gizmo and the vertex handles of the feature edit gizmo.
#include "svframework/Tools/DrawTools/Gizmos/RotationGrip.h"
#include "svframework/Tools/DrawTools/Gizmos/ScalingGrip.h"
#include "svframework/Tools/DrawTools/Gizmos/TriadGizmoMover.h"
#include "svframework/Tools/DrawTools/Gizmos/VertexHandleGizmo.h"
