#pragma once

#include <QString>
#include <memory>

#include "svcore/Vec.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {
class Storyboard;
}

namespace orv {

class Render2WorldCoords;
class SRSCoordSys;

// The storyboard-file entry points of a view's navigation: the render-to-world mapping for
// the model's coordinate systems and the reading and writing of storyboard files through
// it. Failures are logged with the file name. Not started (no storyboard) means every read
// and write returns false.
class SVNAVUI_EXPORT StoryboardFiles {
public:
    StoryboardFiles() = default;
    StoryboardFiles(const StoryboardFiles&) = delete;
    StoryboardFiles& operator=(const StoryboardFiles&) = delete;
    ~StoryboardFiles();

    void SetStoryboard(Orbitra::Storyboard* storyboard) { m_storyboard = storyboard; }

    bool coordinateSystemChanged(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                 const std::shared_ptr<SRSCoordSys>& renderSystem,
                                 const Vec<3, double>& offset) const;
    void resetStoryBoard(const std::shared_ptr<SRSCoordSys>& worldSystem,
                         const std::shared_ptr<SRSCoordSys>& renderSystem,
                         const Vec<3, double>& offset);
    bool isCoordinateSystemValid() const { return m_mapping != nullptr; }
    bool writeFlythreadState(const QString& fileName, int sequenceIndex);
    bool readFlythreadState(const QString& fileName, bool clearFirst);

    // The folder of the last sequence file saved, shared by all views; the documents folder
    // until one was saved.
    static QString GetSequenceStorageFolder();
    static void SetSequenceStorageFolder(const QString& folder);

    const std::shared_ptr<Render2WorldCoords>& Mapping() const { return m_mapping; }

private:
    Orbitra::Storyboard* m_storyboard = nullptr;
    std::shared_ptr<Render2WorldCoords> m_mapping;
};

} // namespace orv
