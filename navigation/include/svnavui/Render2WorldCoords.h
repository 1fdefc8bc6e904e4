#pragma once

#include <memory>
#include <string>

#include "svcore/Vec.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace orv {

class SRSCoordSys;
class SRSTransform;

// The mapping between render coordinates (the tile cache's system shifted by the tile-cache
// offset) and the model database's world system, in which storyboard files keep cameras.
// Reading a file also sets the system the file names (the import system).
class SVNAVUI_EXPORT Render2WorldCoords {
public:
    Render2WorldCoords(const std::shared_ptr<SRSCoordSys>& worldSystem,
                       const std::shared_ptr<SRSCoordSys>& renderSystem,
                       const Vec<3, double>& offset);
    ~Render2WorldCoords();
    Render2WorldCoords(const Render2WorldCoords&) = delete;
    Render2WorldCoords& operator=(const Render2WorldCoords&) = delete;

    // The code of the world system, written as a file's "srscode".
    std::wstring WorldCode() const;
    // Takes the named system as the system of the coordinates read from now on; false when
    // the code names no system or there is no way from it to the render system.
    bool SetImportCoordinateSystem(const std::wstring& code);
    bool IsSame(const std::shared_ptr<SRSCoordSys>& worldSystem,
                const std::shared_ptr<SRSCoordSys>& renderSystem,
                const Vec<3, double>& offset) const;

    void ImportToRender(double point[3]) const;
    void RenderToWorld(double point[3]) const;
    // Eye, centre and pivot converted; the up direction stays.
    void ImportToRender(Orbitra::CameraParameters& camera) const;
    void RenderToWorld(Orbitra::CameraParameters& camera) const;

    const std::shared_ptr<SRSCoordSys>& ImportSystem() const { return m_importSystem; }
    const Vec<3, double>& Offset() const { return m_offset; }

private:
    std::shared_ptr<SRSCoordSys> m_importSystem;
    std::shared_ptr<SRSCoordSys> m_worldSystem;
    std::shared_ptr<SRSCoordSys> m_renderSystem;
    std::shared_ptr<SRSTransform> m_importToRender;
    std::shared_ptr<SRSTransform> m_renderToWorld;
    Vec<3, double> m_offset;
};

} // namespace orv
