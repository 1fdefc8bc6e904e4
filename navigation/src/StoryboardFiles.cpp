/*
 * Keeps a storyboard's coordinate mapping and moves its sequences to and from Flythread XML files.
 * The mapping is replaced by resetStoryBoard() and handed to a new parser for each read or write,
 * so it has to be in place before a file is handled. A folder shared by the whole process serves
 * as the storage location.
 */
#include "svnavui/StoryboardFiles.h"

#include <QStandardPaths>

#include "svcore/runtime/Log.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/OrvFlythreadXmlParser.h"
#include "svnavui/Render2WorldCoords.h"

namespace orv {

namespace {

// A local static is built on first use, so static initialisers elsewhere may call this. The
// reference is writable because the setter assigns through it.
QString& StorageFolder() {
    static QString folder;
    return folder;
}

} // namespace

StoryboardFiles::~StoryboardFiles() = default;

bool StoryboardFiles::coordinateSystemChanged(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                              const std::shared_ptr<SRSCoordSys>& renderSystem,
                                              const Vec<3, double>& offset) const {
    // True means a reset is due: both systems have arrived without a mapping, one has gone away,
    // or the mapping no longer matches. Having neither a mapping nor a complete pair counts as
    // unchanged.
    const bool complete = worldSystem && renderSystem;
    if (!m_mapping)
        return complete;
    if (!complete)
        return true;
    return !m_mapping->IsSame(worldSystem, renderSystem, offset);
}

void StoryboardFiles::resetStoryBoard(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                      const std::shared_ptr<SRSCoordSys>& renderSystem,
                                      const Vec<3, double>& offset) {
    // One missing system drops the mapping, and the story is reset either way.
    if (worldSystem && renderSystem)
        m_mapping = std::make_shared<Render2WorldCoords>(worldSystem, renderSystem, offset);
    else
        m_mapping.reset();
    if (m_storyboard)
        m_storyboard->ResetStory();
}

bool StoryboardFiles::writeFlythreadState(const QString& fileName, int sequenceIndex) {
    if (!m_storyboard)
        return false;
    OrvFlythreadXmlParser parser(m_mapping);
    const bool written = parser.WriteFile(fileName, m_storyboard, sequenceIndex);
    if (!written)
        ORV_LOG_INFO("ERROR : Unable to save Flythread XML file : '"
                     << fileName.toStdWString()
                     << "'\nMessage = " << parser.ErrorMessage().toStdWString());
    return written;
}

bool StoryboardFiles::readFlythreadState(const QString& fileName, bool clearFirst) {
    if (!m_storyboard)
        return false;
    // Clearing comes before reading, so a failed read does not bring the old story back.
    if (clearFirst)
        m_storyboard->ResetStory();
    OrvFlythreadXmlParser parser(m_mapping);
    const bool read = parser.ReadFile(fileName, m_storyboard);
    if (!read)
        ORV_LOG_INFO("ERROR : Unable to load Flythread XML file : '"
                     << fileName.toStdWString()
                     << "'\nMessage = " << parser.ErrorMessage().toStdWString());
    return read;
}

QString StoryboardFiles::GetSequenceStorageFolder() {
    const QString& folder = StorageFolder();
    // An empty folder means not set, so setting an empty string returns to the documents folder.
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                            : folder;
}

void StoryboardFiles::SetSequenceStorageFolder(const QString& folder) {
    StorageFolder() = folder;
}

} // namespace orv
