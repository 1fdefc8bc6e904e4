/*
 * Lets scripts list, load, play and record the sequences of a view's storyboard. Most calls start
 * at FirstStory, often by way of FindSequence; these raise the script error themselves and return
 * null, so their callers only test the pointer and do not report again. A sequence that is found
 * goes to the storyboard for playing, to the view for a normal export, or to VideoExportController
 * for an uncompressed one. In the recording calls a null sequence stands for the whole storyboard.
 */
#include "svscript/Flythread.h"

#include <QFileInfo>

#include "svframework/VeskView.h"
#include "svframework/Widgets/Video/VideoExportController.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/OrvOrbitraManager.h"

namespace velm {
namespace js {

// The view may be null; the manager is then null too, and the methods check for this when they are
// called.
Flythread::Flythread(orv::VeskView* view)
    : m_view(view), m_manager(view ? view->orbitraManager() : nullptr) {}

void Flythread::Fail(const QString& text) const {
    ThrowError(text);
}

// Looked up afresh on each call, so a story replaced by loading is not held on to. A missing view,
// manager, storyboard or story ends in the same script error.
Orbitra::Story* Flythread::FirstStory() const {
    Orbitra::Storyboard* storyboard = m_view && m_manager ? m_manager->getStoryBoard() : nullptr;
    Orbitra::Story* story = storyboard ? storyboard->FirstStory() : nullptr;
    if (!story)
        Fail(QStringLiteral("Failed to initialize Flythread"));
    return story;
}

// Sequences are numbered from 0: with three of them, 0 to 2 are found, while 3 and -1 raise an
// error.
Orbitra::Sequence* Flythread::FindSequence(int sequenceNumber) const {
    Orbitra::Story* story = FirstStory();
    if (!story)
        return nullptr;
    // The sign is tested before the cast, because -1 as unsigned would be a huge number. Both
    // tests come before SequenceAt, so it is called only with an index in range.
    Orbitra::Sequence* sequence =
        sequenceNumber >= 0 && static_cast<unsigned>(sequenceNumber) < story->SequenceCount()
            ? story->SequenceAt(static_cast<unsigned>(sequenceNumber))
            : nullptr;
    if (!sequence)
        Fail(QStringLiteral("Failed to find a specified sequence: %1").arg(sequenceNumber));
    return sequence;
}

// The name must match exactly, including case. If several sequences share it, the first one is
// taken.
Orbitra::Sequence* Flythread::FindSequence(const QString& sequenceName) const {
    Orbitra::Story* story = FirstStory();
    if (!story)
        return nullptr;
    const std::wstring name = sequenceName.toStdWString();
    Orbitra::Sequence* found = nullptr;
    for (unsigned i = 0; i < story->SequenceCount() && !found; ++i) {
        Orbitra::Sequence* sequence = story->SequenceAt(i);
        if (sequence && sequence->name == name)
            found = sequence;
    }
    if (!found)
        Fail(QStringLiteral("Failed to find a specified sequence: %1").arg(sequenceName));
    return found;
}

// Sequences without a name are left out, so a place in this list is not always a sequence number.
// For "A", "" and "B" the list is A, B, yet B is number 2 and GetSequenceCount returns 3.
QStringList Flythread::GetSequences() const {
    QStringList names;
    if (Orbitra::Story* story = FirstStory()) {
        for (unsigned i = 0; i < story->SequenceCount(); ++i) {
            Orbitra::Sequence* sequence = story->SequenceAt(i);
            if (sequence && !sequence->name.empty())
                names << QString::fromStdWString(sequence->name);
        }
    }
    return names;
}

int Flythread::GetSequenceCount() const {
    Orbitra::Story* story = FirstStory();
    return story ? static_cast<int>(story->SequenceCount()) : 0;
}

bool Flythread::LoadSequence(const QString& fileName, bool resetStory) {
    // A folder fails this test as well as a missing path, and the manager is not asked to read
    // either.
    if (!QFileInfo(fileName).isFile()) {
        Fail(QStringLiteral("Failed to find a specified file: %1").arg(fileName));
        return false;
    }
    if (!m_view || !m_manager) {
        Fail(QStringLiteral("Failed to initialize Flythread"));
        return false;
    }
    // No story has to exist beforehand, unlike in the other calls. If the read fails, the script
    // gets false without an error from here.
    return m_manager->readFlythreadState(fileName, resetStory);
}

void Flythread::Play(Orbitra::Sequence* sequence) {
    // Null comes from a failed lookup, which has already raised its error, so there is nothing
    // more to do.
    if (!sequence)
        return;
    if (Orbitra::Storyboard* storyboard = m_manager ? m_manager->getStoryBoard() : nullptr)
        storyboard->PlaySequence(sequence);
}

void Flythread::PlaySequence(int sequenceNumber) {
    Play(FindSequence(sequenceNumber));
}

void Flythread::PlaySequence(const QString& sequenceName) {
    Play(FindSequence(sequenceName));
}

// A null sequence records the whole storyboard. Callers that look up a sequence must therefore
// test the result first, or a mistyped name would record everything.
void Flythread::Record(Orbitra::Sequence* sequence) {
    if (m_view)
        m_view->doVideoExport(sequence);
}

void Flythread::RecordSequence(int sequenceNumber) {
    if (Orbitra::Sequence* sequence = FindSequence(sequenceNumber))
        Record(sequence);
}

void Flythread::RecordSequence(const QString& sequenceName) {
    if (Orbitra::Sequence* sequence = FindSequence(sequenceName))
        Record(sequence);
}

void Flythread::RecordStoryboard() {
    // Called for its check and its error only; the story itself is not needed.
    if (FirstStory())
        Record(nullptr);
}

// Null again means the whole storyboard. The export takes width and height before the frame rate,
// the reverse of the order used here.
void Flythread::RecordUncompressed(Orbitra::Sequence* sequence, const QString& outputFileName,
                                   double frameRate, int width, int height) {
    if (m_view)
        orv::VideoExportController::ExportVideoUncompressed(m_view, sequence, width, height,
                                                            frameRate, outputFileName);
}

void Flythread::RecordUncompressedSequence(int sequenceNumber, const QString& outputFileName,
                                           double frameRate, int width, int height) {
    if (Orbitra::Sequence* sequence = FindSequence(sequenceNumber))
        RecordUncompressed(sequence, outputFileName, frameRate, width, height);
}

void Flythread::RecordUncompressedSequence(const QString& sequenceName,
                                           const QString& outputFileName, double frameRate,
                                           int width, int height) {
    if (Orbitra::Sequence* sequence = FindSequence(sequenceName))
        RecordUncompressed(sequence, outputFileName, frameRate, width, height);
}

void Flythread::RecordUncompressedStoryboard(const QString& outputFileName, double frameRate,
                                             int width, int height) {
    if (FirstStory())
        RecordUncompressed(nullptr, outputFileName, frameRate, width, height);
}

// An unnamed sequence gives an empty string without an error; a number out of range gives one too,
// but with the error from FindSequence.
QString Flythread::GetSequenceName(int sequenceNumber) {
    Orbitra::Sequence* sequence = FindSequence(sequenceNumber);
    return sequence ? QString::fromStdWString(sequence->name) : QString();
}

} // namespace js
} // namespace velm
