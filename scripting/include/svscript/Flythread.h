#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace Orbitra {
class Sequence;
class Story;
} // namespace Orbitra

namespace orv {
class OrvOrbitraManager;
class VeskView;
} // namespace orv

namespace velm {
namespace js {

// The camera sequences of one 3D view as scripts see them: the sequences of the first story of
// the view's storyboard, which a script lists, loads from a storyboard file, plays in the view
// and records to video. The object stays bound to the view that was active when it was made;
// once that view is gone every call fails with "Failed to initialize Flythread".
class SVSCRIPT_EXPORT Flythread : public ObjectWrapper<Flythread, QObject> {
    Q_OBJECT
    Q_PROPERTY(QStringList Sequences READ GetSequences)
    Q_PROPERTY(int SequenceCount READ GetSequenceCount)

public:
    Flythread() = default;
    explicit Flythread(orv::VeskView* view);

    virtual QStringList GetSequences() const;
    virtual int GetSequenceCount() const;

public slots:
    // Reads a storyboard file into the view's storyboard, emptied first when resetStory is
    // true; the reader's result.
    virtual bool LoadSequence(const QString& fileName, bool resetStory);
    // Starts playback and returns at once; the camera moves while events are processed.
    virtual void PlaySequence(int sequenceNumber);
    virtual void PlaySequence(const QString& sequenceName);
    // The application's video export with its dialog, shown once events are next processed.
    virtual void RecordSequence(int sequenceNumber);
    virtual void RecordSequence(const QString& sequenceName);
    // Uncompressed video without a dialog; returns once the file is complete.
    virtual void RecordUncompressedSequence(int sequenceNumber, const QString& outputFileName,
                                            double frameRate, int width, int height);
    virtual void RecordUncompressedSequence(const QString& sequenceName,
                                            const QString& outputFileName, double frameRate,
                                            int width, int height);
    virtual void RecordStoryboard();
    virtual void RecordUncompressedStoryboard(const QString& outputFileName, double frameRate,
                                              int width, int height);
    virtual QString GetSequenceName(int sequenceNumber);

private:
    // The first story of the view's storyboard; null after throwing when there is none or the
    // view has gone.
    Orbitra::Story* FirstStory() const;
    Orbitra::Sequence* FindSequence(int sequenceNumber) const;
    Orbitra::Sequence* FindSequence(const QString& sequenceName) const;
    void Play(Orbitra::Sequence* sequence);
    void Record(Orbitra::Sequence* sequence);
    void RecordUncompressed(Orbitra::Sequence* sequence, const QString& outputFileName,
                            double frameRate, int width, int height);
    void Fail(const QString& text) const;

    // Neither is owned: the view may close while a script still holds this object.
    QPointer<orv::VeskView> m_view;
    QPointer<orv::OrvOrbitraManager> m_manager;
};

} // namespace js
} // namespace velm
