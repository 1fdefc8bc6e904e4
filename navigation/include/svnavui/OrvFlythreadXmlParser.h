#pragma once

#include <QString>
#include <memory>
#include <string>

#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

class QIODevice;
class QXmlStreamWriter;

namespace Orbitra {
class Sequence;
class ShotData;
class Story;
class Storyboard;
} // namespace Orbitra

namespace orv {

class Render2WorldCoords;
struct FlythreadElement;

// Reads and writes storyboard files ("Flythread.xml"): an XML 1.1 document with the root
// `flythread` (attribute `srscode`) holding the storyboard's story, its sequences and shots
// with their cameras in world coordinates. A read adds what the file holds to the storyboard
// and leaves it unchanged when the file is refused. One parser serves one read or write.
class SVNAVUI_EXPORT OrvFlythreadXmlParser {
public:
    // Without a mapping the coordinates are taken and written as they are.
    explicit OrvFlythreadXmlParser(const std::shared_ptr<Render2WorldCoords>& mapping);
    OrvFlythreadXmlParser(const OrvFlythreadXmlParser&) = delete;
    OrvFlythreadXmlParser& operator=(const OrvFlythreadXmlParser&) = delete;
    virtual ~OrvFlythreadXmlParser();

    virtual bool ReadFile(const QString& fileName, Orbitra::Storyboard* storyboard);
    // Sequence index -1 writes every sequence, any other index only that one.
    virtual bool WriteFile(const QString& fileName, Orbitra::Storyboard* storyboard,
                           int sequenceIndex);
    virtual bool Read(QIODevice* device, Orbitra::Storyboard* storyboard);
    virtual bool Write(QIODevice* device, Orbitra::Storyboard* storyboard, int sequenceIndex);
    virtual QString ErrorMessage() const;

protected:
    virtual bool ReadStoryboard(const FlythreadElement& root);
    virtual bool ReadStory(const FlythreadElement& storyboard);
    virtual bool ReadSequences(const FlythreadElement& story, Orbitra::Story& built);
    virtual bool ReadShots(const FlythreadElement& sequence, Orbitra::Sequence& built);
    virtual bool ReadRecordedElements(const FlythreadElement& shot, Orbitra::ShotData& built);
    virtual bool ReadCamera(const FlythreadElement& parent, Orbitra::CameraParameters& camera);
    virtual bool ReadVector(const FlythreadElement& parent, const QString& childName,
                            double values[3]);
    virtual bool ReadLeftRight(const FlythreadElement& shot, double& angle, double& distance);
    virtual bool ReadUpDown(const FlythreadElement& shot, double& angle, double& distance);
    virtual bool ReadTransition(const FlythreadElement& shot, int& type, double& duration);
    virtual bool WriteStoryboard(QXmlStreamWriter& writer, Orbitra::Storyboard* storyboard,
                                 int sequenceIndex);
    virtual bool WriteStory(QXmlStreamWriter& writer, Orbitra::Story* story, int sequenceIndex);
    virtual bool WriteSequence(QXmlStreamWriter& writer, Orbitra::Sequence* sequence);
    virtual bool WriteShot(QXmlStreamWriter& writer, Orbitra::ShotData* shot);
    virtual bool WriteCamera(QXmlStreamWriter& writer, const Orbitra::CameraParameters& camera);

    void SetMissingAttributeError(const QString& element, const QString& attribute);
    void SetInvalidValueError(const QString& element, const QString& attribute,
                              const QString& value);

private:
    bool ReadPair(const FlythreadElement& shot, const QString& name, const QString& first,
                  const QString& second, double& a, double& b);
    // A name as the stream writer takes it: control characters, which XML 1.1 carries only as
    // character references, become placeholders that `Write` turns into references.
    QString NameText(const std::wstring& name);

    QString m_message;
    Orbitra::Storyboard* m_storyboard = nullptr;
    std::shared_ptr<Render2WorldCoords> m_mapping;
    std::unique_ptr<Orbitra::Story> m_story;
    char32_t m_placeholderBase = 0;
    int m_placeholders = 0;
};

} // namespace orv
