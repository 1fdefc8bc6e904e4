/*
 * Storyboards are written as flythread XML and read back, with checks on the exact text, the
 * values that survive, the refusals and their messages. Fill builds a storyboard with one shot
 * sequence and one camera path, WriteToBytes and ReadBytes run the parser over memory buffers, and
 * Document supplies a small valid text that single cases spoil in one place. A StoryboardRig
 * already holds a story with an empty name, so reading into it appends sequences, while a bare
 * Storyboard takes over the story of the file. The later tests cover the mapping between render
 * and world coordinates and the entry points that tie a storyboard, a mapping and files together.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "StoryboardSupport.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svnavui/Core/animation/CameraPath.h"
#include "svnavui/OrvFlythreadXmlParser.h"
#include "svnavui/Render2WorldCoords.h"
#include "svnavui/StoryboardFiles.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace flythread_file_test {

using namespace Orbitra;
using orv::OrvFlythreadXmlParser;
using orv::Render2WorldCoords;
using orv::SRSCoordSys;

namespace {

// Returns a raw pointer that each caller hands on to a sequence with AddShot. The fixed
// coordinates -1503.25 and 7.5 are exact both in binary and in a few decimals, so they can be
// compared for equality after a trip through text; x tells the shots apart.
ShotData* MakeShot(const std::wstring& name, int type, double x) {
    auto* shot = new ShotData(
        navtest::MakeCamera(Vector3(x, -1503.25, 7.5), Vector3(x, 0, 0), Vector3(0, 0, 1)));
    shot->name = name;
    shot->type = type;
    return shot;
}

// A storyboard of a sequence of shots and a camera path.
void Fill(Storyboard& storyboard) {
    auto* shots = new Sequence;
    // The name holds the characters that XML must escape inside a quoted attribute.
    shots->name = L"Fly <over> & \"around\"";
    ShotData* track = MakeShot(L"Track", ShotTrackLeft, 1);
    track->duration = 2.5;
    track->targetCameraPosition = 1;
    // Seven digits, one more than the format keeps: it is written as 1.23457e+06 and comes back as
    // 1234570, which is off by 3.
    track->leftRightDistance = 1234567;
    track->lookAtCenter = true;
    track->transitionType = FadeFromWhite;
    track->transitionDuration = 0.75;
    shots->AddShot(track);
    ShotData* walk = MakeShot(L"Walk", ShotRecordedWalk, 2);
    walk->waitingTime = 1.5;
    walk->upDownAngle = -12.5;
    walk->upDownDistance = 3;
    // Three key frames at times 0, 0.5 and 1, with the eye moving from (0, 0, 3) to (2, 4, 3).
    for (int i = 0; i < 3; ++i)
        walk->AddKeyframe(
            navtest::MakeCamera(Vector3(i, 2 * i, 3), Vector3(i, 2 * i + 1, 3), Vector3(0, 0, 1)),
            0.5 * i);
    shots->AddShot(walk);
    auto* path = new Sequence;
    path->name = L"Path";
    // Type 1 makes the sequence a camera path, for which the reader has to rebuild the path object
    // and not just the shots.
    path->type = 1;
    ShotData* a = MakeShot(L"A", ShotStill, 0);
    a->speedControl = 2;
    a->speed = 4;
    path->AddShot(a);
    path->AddShot(MakeShot(L"B", ShotStill, 10));
    // The order matters to the tests: the shots are sequence 0 and the camera path is sequence 1.
    storyboard.AddSequence(shots);
    storyboard.AddSequence(path);
}

// An index of -1 writes all sequences, and any other index selects a single one. A failed write is
// reported here, so callers can go straight on to the bytes.
QByteArray WriteToBytes(Storyboard& storyboard, int index,
                        const std::shared_ptr<Render2WorldCoords>& mapping = nullptr) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    OrvFlythreadXmlParser parser(mapping);
    EXPECT_TRUE(parser.Write(&buffer, &storyboard, index));
    return bytes;
}

// Reads a document into the storyboard; the message of a refusal in `message`.
bool ReadBytes(Storyboard& storyboard, const QByteArray& bytes, QString* message = nullptr,
               const std::shared_ptr<Render2WorldCoords>& mapping = nullptr) {
    // QBuffer wants a pointer to an array it could modify, so the const argument is copied first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    OrvFlythreadXmlParser parser(mapping);
    const bool read = parser.Read(&buffer, &storyboard);
    // The message is fetched after a successful read too, so a caller tells success by the
    // returned value and not by whether the message was assigned.
    if (message)
        *message = parser.ErrorMessage();
    return read;
}

// A minimal valid document with one shot whose attributes and children can be replaced.
QByteArray Document(const std::string& shotAttributes,
                    const std::string& shotChildren = "<camera><eye x='1' y='2' z='3'/>"
                                                      "<center x='1' y='3' z='3'/>"
                                                      "<up x='0' y='0' z='1'/></camera>"
                                                      "<leftright angle='0' distance='0'/>"
                                                      "<updown angle='0' distance='0'/>"
                                                      "<transition type='2' duration='0'/>",
                    const std::string& sequenceAttributes = "name='S'") {
    // The nesting is flythread, storyboard, story, sequence, shot, which puts the shot at level 5.
    // Some tests replace the text name='S' afterwards; that matches the sequence alone, since the
    // story's name='Story' has no quote after the S.
    return QByteArray::fromStdString(
        "<?xml version='1.1'?><flythread><storyboard><story name='Story'><sequence " +
        sequenceAttributes + "><shot name='One' " + shotAttributes + ">" + shotChildren +
        "</shot></sequence></story></storyboard></flythread>");
}

} // namespace

TEST(FlythreadFile, WrittenAndReadBackIsEqual) {
    navtest::StoryboardRig source;
    Fill(source.storyboard);
    const QByteArray bytes = WriteToBytes(source.storyboard, -1);
    // A second rig receives the read, because reading into the source would append to it and leave
    // four sequences.
    navtest::StoryboardRig target;
    QString message;
    ASSERT_TRUE(ReadBytes(target.storyboard, bytes, &message)) << message.toStdString();
    Story* read = target.storyboard.FirstStory();
    Story* written = source.storyboard.FirstStory();
    // The loops below index both storyboards with the same numbers, so the counts have to agree
    // before anything is dereferenced.
    ASSERT_EQ(read->SequenceCount(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        Sequence* r = read->SequenceAt(i);
        Sequence* w = written->SequenceAt(i);
        EXPECT_EQ(r->name, w->name);
        EXPECT_EQ(r->type, w->type);
        ASSERT_EQ(r->ShotCount(), w->ShotCount());
        for (unsigned j = 0; j < r->ShotCount(); ++j) {
            const ShotData& a = *r->ShotAt(j);
            const ShotData& b = *w->ShotAt(j);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.duration, b.duration) << i << j;
            EXPECT_EQ(a.targetCameraPosition, b.targetCameraPosition);
            EXPECT_EQ(a.inOutDistance, b.inOutDistance);
            EXPECT_EQ(a.lookAtCenter, b.lookAtCenter);
            EXPECT_EQ(a.waitingTime, b.waitingTime);
            EXPECT_EQ(a.speedControl, b.speedControl);
            // The tolerance is relative, and takes the absolute value because a shot that sets no
            // speed has -1; without it the bound would be negative and could not be met.
            EXPECT_NEAR(a.speed, b.speed, std::fabs(b.speed) * 1e-5);
            EXPECT_EQ(a.viewTransition, b.viewTransition);
            // Reals are written with 6 significant digits.
            EXPECT_NEAR(a.leftRightDistance, b.leftRightDistance,
                        std::fabs(b.leftRightDistance) * 1e-5);
            // Short values such as -12.5 fit within six significant digits and must come back
            // exactly.
            EXPECT_EQ(a.upDownAngle, b.upDownAngle);
            EXPECT_EQ(a.upDownDistance, b.upDownDistance);
            EXPECT_EQ(a.transitionType, b.transitionType);
            EXPECT_EQ(a.transitionDuration, b.transitionDuration);
            // Camera coordinates are written with twelve decimals instead of six digits, so the
            // sample values are expected to return without any loss.
            EXPECT_EQ(a.camera.eye, b.camera.eye);
            EXPECT_EQ(a.camera.center, b.camera.center);
            EXPECT_EQ(a.camera.up, b.camera.up);
            ASSERT_EQ(a.recordedElements.size(), b.recordedElements.size());
            for (size_t k = 0; k < a.recordedElements.size(); ++k) {
                EXPECT_EQ(a.recordedElements[k].elapsedTime, b.recordedElements[k].elapsedTime);
                EXPECT_EQ(a.recordedElements[k].camera.eye, b.recordedElements[k].camera.eye);
            }
        }
    }
    // The camera path of the read sequence is rebuilt.
    ASSERT_TRUE(read->SequenceAt(1)->path);
    // Compares the length of the whole path, which depends on the speed settings of its first shot
    // and on the rebuilt path as well as on single attributes.
    EXPECT_NEAR(read->SequenceAt(1)->Duration(), written->SequenceAt(1)->Duration(), 1e-3);
}

TEST(FlythreadFile, TextOfTheFormat) {
    navtest::StoryboardRig rig;
    Fill(rig.storyboard);
    const std::string text = WriteToBytes(rig.storyboard, -1).toStdString();
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a test for a prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n<flythread srscode=\"\">\n"
                         "    <storyboard>\n        <story name=\"\">\n",
                         0),
              0u)
        << text.substr(0, 200);
    // The version of the XML declaration stands at index 6; starting at 10 skips it, so a hit
    // would mean that another element, such as the root, carries a version.
    EXPECT_EQ(text.find("version=", 10), std::string::npos);
    // Attributes are written even when the shot leaves them at their defaults, as with waitingtime
    // 0 and speed -1, and the flag lookatcoi is written as 1.
    EXPECT_NE(text.find("<shot name=\"Track\" type=\"0\" duration=\"2.5\" targetcamerapos=\"1\" "
                        "inoutdistance=\"0\" lookatcoi=\"1\" waitingtime=\"0\" speedControl=\"0\" "
                        "speed=\"-1\" viewtransition=\"0\">"),
              std::string::npos);
    // Six significant digits with an exponent, where the shot holds 1234567.
    EXPECT_NE(text.find("<leftright angle=\"0\" distance=\"1.23457e+06\"/>"), std::string::npos);
    // Coordinates use fixed notation, so a large value never loses decimals to an exponent.
    EXPECT_NE(
        text.find("<eye x=\"1.000000000000\" y=\"-1503.250000000000\" z=\"7.500000000000\"/>"),
        std::string::npos);
    // FadeFromWhite is stored as the number 1, so renumbering the enumeration would change the
    // meaning of existing files.
    EXPECT_NE(text.find("<transition type=\"1\" duration=\"0.75\"/>"), std::string::npos);
    EXPECT_NE(text.find("name=\"Fly &lt;over&gt; &amp; &quot;around&quot;\""), std::string::npos);
    // Recorded elements only where there are some, one per key frame.
    const size_t walk = text.find("name=\"Walk\"");
    // Track is added before Walk, so the text between the two names is the rest of Track's
    // element, where no recorded elements may appear.
    const size_t track = text.find("name=\"Track\"");
    EXPECT_EQ(text.substr(track, walk - track).find("recordedelements"), std::string::npos);
    size_t count = 0;
    // The space after the tag name keeps the enclosing recordedelements tag out of the count.
    for (size_t at = text.find("<recordedelement "); at != std::string::npos;
         at = text.find("<recordedelement ", at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
}

// Names keep their control characters: the file, XML 1.1, carries U+0001..U+001F as character
// references and reads them back. U+0000 is no character of any XML document and is left out.
TEST(FlythreadFile, ControlCharactersInNamesAsReferences) {
    // Collects the 31 characters from U+0001 to U+001F; zero is tested apart, because it is
    // dropped instead of written.
    std::wstring controls;
    for (wchar_t c = 1; c < 0x20; ++c)
        controls += c;
    navtest::StoryboardRig source;
    auto* sequence = new Sequence;
    sequence->name = L"a" + controls + L"b";
    // Code points the placeholders could use, beside control characters.
    sequence->AddShot(MakeShot(L"x\x1\U000F0001\U000F0021\x1f\U000FFFFD", ShotStill, 0));
    // The length of 7 is given explicitly, since a string built from the pointer alone would end
    // at the embedded zero and hold just "nul".
    sequence->AddShot(MakeShot(std::wstring(L"nul\0end", 7), ShotStill, 1));
    source.storyboard.AddSequence(sequence);
    source.storyboard.FirstStory()->name = L"story\x7";
    const QByteArray bytes = WriteToBytes(source.storyboard, -1);
    const std::string text = bytes.toStdString();
    // Tab, line feed and carriage return must be references too: an XML reader turns raw ones
    // inside an attribute into spaces. They come out in decimal and the others in hexadecimal.
    EXPECT_NE(text.find("name=\"a&#x1;&#x2;&#x3;&#x4;&#x5;&#x6;&#x7;&#x8;&#9;&#10;&#xB;&#xC;"
                        "&#13;&#xE;&#xF;&#x10;&#x11;&#x12;&#x13;&#x14;&#x15;&#x16;&#x17;&#x18;"
                        "&#x19;&#x1A;&#x1B;&#x1C;&#x1D;&#x1E;&#x1F;b\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("name=\"story&#x7;\""), std::string::npos) << text;
    // The zero disappears without a substitute, so the two halves of the name join.
    EXPECT_NE(text.find("name=\"nulend\""), std::string::npos) << text;
    // Raw, only the line ends of the layout.
    for (char c = 1; c < 0x20; ++c) {
        // The line feed is exempt because the writer breaks lines between elements; indentation is
        // made of spaces, so a raw tab would count as a failure.
        if (c == '\n')
            continue;
        EXPECT_EQ(text.find(c), std::string::npos) << int(c);
    }

    // Read into a storyboard without a story, which takes the file's story with its name.
    Storyboard target;
    QString message;
    ASSERT_TRUE(ReadBytes(target, bytes, &message)) << message.toStdString();
    Story* story = target.FirstStory();
    ASSERT_TRUE(story);
    EXPECT_EQ(story->name, L"story\x7");
    ASSERT_EQ(story->SequenceCount(), 1u);
    EXPECT_EQ(story->SequenceAt(0)->name, L"a" + controls + L"b");
    ASSERT_EQ(story->SequenceAt(0)->ShotCount(), 2u);
    // The private-use code points come back as themselves even next to real control characters, so
    // whatever stands in for a control character during reading or writing must not collide with
    // them.
    EXPECT_EQ(story->SequenceAt(0)->ShotAt(0)->name, L"x\x1\U000F0001\U000F0021\x1f\U000FFFFD");
    EXPECT_EQ(story->SequenceAt(0)->ShotAt(1)->name, L"nulend");

    // References written by hand in either form, and references that look like placeholders.
    navtest::StoryboardRig hand;
    // Decimal and hexadecimal references, in lower and upper case, are mixed in one name.
    // &#xF0001; has to stay U+F0001 and must not turn into U+0001.
    ASSERT_TRUE(ReadBytes(
        hand.storyboard,
        Document("type='0'").replace("name='S'", "name='&#1;&#x1b;&#xF0001;&#x1E;'"), &message))
        << message.toStdString();
    ASSERT_EQ(hand.storyboard.FirstStory()->SequenceCount(), 1u);
    EXPECT_EQ(hand.storyboard.FirstStory()->SequenceAt(0)->name, L"\x1\x1b\U000F0001\x1e");
}

// An XML 1.0 document has no references to control characters: it is refused as before.
TEST(FlythreadFile, ControlCharacterReferencesNeedVersion11) {
    // The document differs from the accepted ones in the declared version, so the refusal comes
    // from that and not from the form of the reference.
    QByteArray document = Document("type='0'").replace("name='S'", "name='&#x1;'");
    document.replace("version='1.1'", "version='1.0'");
    navtest::StoryboardRig rig;
    QString message;
    EXPECT_FALSE(ReadBytes(rig.storyboard, document, &message));
    // Just the beginning is compared, because the message goes on with details of the position.
    EXPECT_TRUE(message.startsWith("Parse error")) << message.toStdString();
}

TEST(FlythreadFile, XmllintAcceptsTheFilesWritten) {
    navtest::StoryboardRig rig;
    Fill(rig.storyboard);
    svtest::TempDir dir("flythread");
    const std::string file = dir.sub("Flythread.xml");
    OrvFlythreadXmlParser parser(nullptr);
    ASSERT_TRUE(parser.WriteFile(QString::fromStdString(file), &rig.storyboard, -1));
    const svtest::ProcessResult run = svtest::RunProcess({"xmllint", "--noout", file});
    // An exit code of -1 is kept apart from a refusal by xmllint: a missing tool stops the test
    // here, while a malformed file fails the next check.
    ASSERT_NE(run.exitCode, -1) << "xmllint is missing (libxml2-utils)";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(svtest::ReadText(file).rfind("<?xml version=\"1.1\"", 0), 0u);
    // And it reads back through the file entry point.
    navtest::StoryboardRig target;
    // The same parser object writes first and reads afterwards, so nothing left over from writing
    // may disturb a read.
    ASSERT_TRUE(parser.ReadFile(QString::fromStdString(file), &target.storyboard));
    EXPECT_EQ(target.storyboard.FirstStory()->SequenceCount(), 2u);
}

TEST(FlythreadFile, SequenceIndexSelectsWhatIsWritten) {
    navtest::StoryboardRig rig;
    for (int i = 0; i < 5; ++i) {
        auto* sequence = new Sequence;
        // The names S0 to S4 equal the indices, so the name found in the output shows which
        // sequence was picked.
        sequence->name = L"S" + std::to_wstring(i);
        rig.storyboard.AddSequence(sequence);
    }
    // The trailing space restricts the count to opening tags that carry attributes.
    auto count = [](const QByteArray& bytes) { return bytes.count("<sequence "); };
    EXPECT_EQ(count(WriteToBytes(rig.storyboard, -1)), 5);
    const QByteArray one = WriteToBytes(rig.storyboard, 2);
    EXPECT_EQ(count(one), 1);
    EXPECT_TRUE(one.contains("name=\"S2\""));
    // Index 9 lies past the five sequences. The write still succeeds, as WriteToBytes checks, and
    // gives a document without any sequence.
    EXPECT_EQ(count(WriteToBytes(rig.storyboard, 9)), 0);
}

TEST(FlythreadFile, RefusedFilesLeaveTheStoryboardAlone) {
    // Each case spoils one thing, except the two named for an order. There the shot has two bad
    // values and the message shows which is checked first: speed is reported although waitingtime
    // stands earlier in the text, so the order of checks is the parser's own and not that of the
    // document.
    struct Case {
        const char* what;
        QByteArray document;
        const char* message; // empty: refused without a message
    } cases[] = {
        {"syntax", "<flythread><storyboard></flythread>", "Parse error at line 1, column "},
        {"root", "<?xml version='1.1'?><storyline/>", "The file is not a Flythread file."},
        {"version", "<flythread version='1.0'><storyboard/></flythread>",
         "The file is not a Flythread version 1.1 file."},
        {"no storyboard", "<flythread/>", ""},
        {"sequence name", Document("", "", "type='0'"),
         "Flythread <sequence> element is missing the 'name' attribute"},
        {"waiting time", Document("waitingtime='-0.5'"),
         "Flythread <shot> element 'waitingtime' attribute has an invalid value = '-0.5'"},
        {"type 12", Document("type='12'"),
         "Flythread <shot> element 'type' attribute has an invalid value = '12'"},
        {"type before speed", Document("type='x' speed='y'"),
         "Flythread <shot> element 'type' attribute has an invalid value = 'x'"},
        {"speed before waiting", Document("waitingtime='-1' speed='fast'"),
         "Flythread <shot> element 'speed' attribute has an invalid value = 'fast'"},
        {"non-finite", Document("duration='inf'"),
         "Flythread <shot> element 'duration' attribute has an invalid value = 'inf'"},
        {"updown angle",
         Document("", "<camera><eye/><center/><up/></camera><leftright/><updown angle='up'/>"
                      "<transition/>"),
         "Flythread <updown> element 'angle' attribute has an invalid value = 'up'"},
        {"camera value", Document("", "<camera><eye x='1' y='two'/><center/><up/></camera>"),
         "Flythread <camera> element 'y' attribute has an invalid value = 'two'"},
        {"transition type",
         Document("", "<camera><eye/><center/><up/></camera><leftright/>"
                      "<updown/><transition type='3'/>"),
         "Flythread <transition> element 'type' attribute has an invalid value = '3'"},
        {"no leftright",
         Document("", "<camera><eye/><center/><up/></camera><updown/>"
                      "<transition/>"),
         ""},
        {"no camera", Document("", "<leftright/><updown/><transition/>"), ""},
    };
    for (const Case& c : cases) {
        navtest::StoryboardRig rig;
        auto* existing = new Sequence;
        // The sequence is added before the read, so a reader that cleared the storyboard or
        // appended half a result before failing would be noticed.
        existing->name = L"Kept";
        existing->AddShot(MakeShot(L"K", ShotStill, 0));
        rig.storyboard.AddSequence(existing);
        QString message;
        EXPECT_FALSE(ReadBytes(rig.storyboard, c.document, &message)) << c.what;
        // Compares as many characters as the expected text has, which leaves the column number of
        // a syntax error open.
        EXPECT_EQ(message.left(static_cast<int>(std::strlen(c.message))).toStdString(),
                  std::string(c.message))
            << c.what;
        // With an empty expectation the comparison above takes zero characters and passes for any
        // message, so emptiness needs its own check.
        if (!*c.message) {
            EXPECT_TRUE(message.isEmpty()) << c.what;
        }
        ASSERT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 1u) << c.what;
        // Compares addresses: the very same sequence object must remain, not an equal copy put in
        // its place.
        EXPECT_EQ(rig.storyboard.FirstStory()->SequenceAt(0), existing) << c.what;
        EXPECT_EQ(existing->ShotCount(), 1u) << c.what;
    }
}

// A small file of deeply nested elements is refused while it is read, and the part already
// read is freed without a stack as deep as the file; past 256 levels the file is refused before
// the parser sees it.
TEST(FlythreadFile, DeeplyNestedElementsAreRefused) {
    // The depth counts the root element as level 1.
    struct Case {
        int depth;
        const char* refusal; // null: read
    };
    // The depths sit on either side of both limits. From 65 to 256 levels the refusal comes during
    // reading, from 257 on before parsing, and the two differ in their messages.
    const Case cases[] = {
        {64, nullptr},
        {65, "Elements are nested more than 64 levels deep"},
        {256, "Elements are nested more than 64 levels deep"},
        {257, "The XML document \"storyboard\" is not read: its elements nest more than 256 "
              "levels deep."},
        {400000, "The XML document \"storyboard\" is not read: its elements nest more than 256 "
                 "levels deep."},
    };
    for (const Case& c : cases) {
        std::string text = Document("").toStdString();
        // The filler goes before the closing tag of the shot, after its required children, so at
        // depth 64 the document is otherwise complete and the unknown elements are simply passed
        // over.
        const std::size_t at = text.find("</shot>");
        ASSERT_NE(at, std::string::npos);
        // The shot sits at level 5: the filler brings the deepest element to c.depth.
        std::string filler;
        // Seven characters per level: three for the opening tag and four for the closing one.
        filler.reserve(7 * static_cast<std::size_t>(c.depth));
        // Adds depth - 5 elements. For 64 that is 59, and 5 + 59 = 64; the closing loop must run
        // over the same range or the document would be malformed.
        for (int i = 5; i < c.depth; ++i)
            filler += "<x>";
        for (int i = 5; i < c.depth; ++i)
            filler += "</x>";
        text.insert(at, filler);
        navtest::StoryboardRig rig;
        QString message;
        // A null refusal means that the read must succeed, so the negated pointer is the expected
        // result.
        EXPECT_EQ(ReadBytes(rig.storyboard, QByteArray::fromStdString(text), &message), !c.refusal)
            << c.depth;
        ASSERT_NE(rig.storyboard.FirstStory(), nullptr);
        EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), c.refusal ? 0u : 1u) << c.depth;
        if (c.refusal) {
            // A document read from a buffer has no file name, and the message calls it
            // "storyboard" instead; a file read by path is named by that path.
            EXPECT_TRUE(message.contains(c.refusal)) << message.toStdString();
        }
    }
}

// The storyboard of a model nested 50,000 deep: refused at once, naming the file.
TEST(FlythreadFile, AFileNestedTooDeepIsRefusedBeforeItIsParsed) {
    svtest::TempDir dir("flythread-deep");
    // The filler sits directly in the root, so the deepest element is at level 50,001.
    std::string text = "<flythread>";
    for (int i = 0; i < 50000; ++i)
        text += "<x>";
    for (int i = 0; i < 50000; ++i)
        text += "</x>";
    text += "</flythread>";
    dir.write("Flythread.xml", text);
    navtest::StoryboardRig rig;
    OrvFlythreadXmlParser parser(nullptr);
    // A steady clock is used because adjusting the system time must not affect the measured span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        parser.ReadFile(QString::fromStdString(dir.sub("Flythread.xml")), &rig.storyboard));
    // The bound covers opening and scanning the file as well as the refusal, and is generous
    // enough for a slow machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(parser.ErrorMessage().toStdString(),
              "The XML document \"" + dir.sub("Flythread.xml") +
                  "\" is not read: its elements nest more than 256 levels deep.");
    ASSERT_NE(rig.storyboard.FirstStory(), nullptr);
    EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 0u);
}

TEST(FlythreadFile, LenientValues) {
    navtest::StoryboardRig rig;
    // A sequence type that is not 0 or 1 reads as 0; a path sequence makes its shots key frames.
    const std::string children =
        "<camera><eye/><center/><up/></camera><leftright/><updown/><transition/>";
    // The three reads go into one rig and append, so A, B and C become sequences 0, 1 and 2. The
    // child elements have to be present, but their attributes may all be missing.
    ASSERT_TRUE(ReadBytes(rig.storyboard, Document("type='3'", children, "name='A' type='7'")));
    ASSERT_TRUE(ReadBytes(rig.storyboard,
                          Document("type='3' lookatcoi='5'", children, "name='B' type='x'")));
    ASSERT_TRUE(ReadBytes(rig.storyboard, Document("type='3'", children, "name='C' type='1'")));
    Story* story = rig.storyboard.FirstStory();
    ASSERT_EQ(story->SequenceCount(), 3u);
    EXPECT_EQ(story->SequenceAt(0)->type, 0);
    EXPECT_EQ(story->SequenceAt(1)->type, 0);
    // The flag was given as 5: a number other than 1 still counts as true.
    EXPECT_TRUE(story->SequenceAt(1)->FirstShot()->lookAtCenter);
    EXPECT_EQ(story->SequenceAt(2)->type, 1);
    // The file says type 3 for this shot, but the type of its sequence overrides it.
    EXPECT_EQ(story->SequenceAt(2)->FirstShot()->type, ShotPathKeyframe);
    // Reading into a storyboard that holds a story appends and keeps the story's name.
    EXPECT_EQ(story->name, L"");
    // Absent values keep the shot defaults; the camera starts from the application's.
    const ShotData* shot = story->SequenceAt(0)->FirstShot();
    EXPECT_EQ(shot->duration, 3.0);
    EXPECT_EQ(shot->transitionDuration, 1.0);
    // The eye element has no coordinates, so the shot keeps the position of the application camera
    // held by the rig's operations.
    EXPECT_EQ(shot->camera.eye, rig.ops.appCamera.eye);
}

TEST(FlythreadFile, FilesThatCannotBeOpened) {
    navtest::StoryboardRig rig;
    OrvFlythreadXmlParser parser(nullptr);
    // The folder does not exist either, so opening fails for reading here and for creating the
    // file below.
    EXPECT_FALSE(parser.ReadFile("/nonexistent/Flythread.xml", &rig.storyboard));
    EXPECT_TRUE(parser.ErrorMessage().startsWith(
        "Can't open the Flythread file '/nonexistent/Flythread.xml' : '"));
    svtest::LogCapture log;
    EXPECT_FALSE(parser.WriteFile("/nonexistent/Flythread.xml", &rig.storyboard, -1));
    // The wording differs from the one for reading, which speaks of the Flythread file.
    EXPECT_TRUE(
        parser.ErrorMessage().startsWith("Can't open the file '/nonexistent/Flythread.xml' : '"));
    // A null device is answered with false, just like a file that cannot be opened.
    EXPECT_FALSE(parser.Read(nullptr, &rig.storyboard));
}

// The storyboard lies in the model's folder, which may have come from someone else with a link
// in the file's place: nothing is written through it, and a file written replaces the old one
// whole.
TEST(FlythreadFile, WritingNeverGoesThroughALinkInTheFilesPlace) {
    navtest::StoryboardRig rig;
    OrvFlythreadXmlParser parser(nullptr);
    svtest::TempDir dir;
    dir.write("outside.txt", "the user's own");
    dir.mkdir("model");
    // The link points to an existing file, so a plain open for writing would follow it and
    // overwrite the text there.
    std::filesystem::create_symlink(dir.sub("outside.txt"), dir.sub("model/Flythread.xml"));
    svtest::LogCapture log;
    EXPECT_FALSE(parser.WriteFile(QString::fromStdString(dir.sub("model/Flythread.xml")),
                                  &rig.storyboard, -1));
    EXPECT_TRUE(parser.ErrorMessage().contains("symbolic link"))
        << parser.ErrorMessage().toStdString();
    // Both ends are checked: the target keeps its text, and the link itself is neither removed nor
    // replaced by a file.
    EXPECT_EQ(svtest::ReadText(dir.sub("outside.txt")), "the user's own");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.sub("model/Flythread.xml")));
    // Written in place of a plain file: the old one goes whole.
    std::filesystem::remove(dir.sub("model/Flythread.xml"));
    // The old content is much longer than the new document and made of a character the document
    // does not contain, so any remaining tail would show up.
    dir.write("model/Flythread.xml", std::string(100000, '~'));
    EXPECT_TRUE(parser.WriteFile(QString::fromStdString(dir.sub("model/Flythread.xml")),
                                 &rig.storyboard, -1));
    const std::string text = svtest::ReadText(dir.sub("model/Flythread.xml"));
    EXPECT_EQ(text.find('~'), std::string::npos);
    // Without this check an empty file would also pass the search for leftovers.
    EXPECT_NE(text.find("<flythread"), std::string::npos);
}

TEST(FlythreadFile, LL84MapsThroughTheRenderToWorldMapping) {
    auto world = SRSCoordSys::Create(L"LL84");
    auto render = SRSCoordSys::Create(L"UTM84-32N");
    ASSERT_TRUE(world && render);
    // The offset is added to render coordinates to get UTM metres: an eye at (100, 200) lies at
    // easting 500100 and northing 5300200.
    const orv::Vec<3, double> offset(500000.0, 5300000.0, 0.0);
    auto mapping = std::make_shared<Render2WorldCoords>(world, render, offset);
    // The mapping reports the code it was created with, which the writer puts into srscode.
    EXPECT_EQ(mapping->WorldCode(), L"LL84");

    navtest::StoryboardRig rig;
    auto* sequence = new Sequence;
    sequence->name = L"S";
    ShotData* shot = MakeShot(L"One", ShotStill, 0);
    shot->camera.eye = Vector3(100, 200, 50);
    shot->camera.center = Vector3(-300, 800, 10);
    sequence->AddShot(shot);
    rig.storyboard.AddSequence(sequence);
    const std::string text = WriteToBytes(rig.storyboard, -1, mapping).toStdString();
    EXPECT_NE(text.find("srscode=\"LL84\""), std::string::npos);

    // The written eye is the render point plus the offset in UTM 32N, as longitude/latitude.
    const auto expected =
        svtest::RunCs2cs("EPSG:32632", "EPSG:4326", {{500100, 5300200}}, false, true);
    // The expected position comes from an external program, so an error shared by the writer and
    // the reader cannot hide itself.
    ASSERT_EQ(expected.size(), 1u) << "cs2cs is missing";
    const size_t eye = text.find("<eye x=\"");
    ASSERT_NE(eye, std::string::npos);
    double x = 0, y = 0, z = 0;
    // All three numbers must be parsed, or the comparisons below would look at the zeros set
    // above.
    ASSERT_EQ(std::sscanf(text.c_str() + eye, "<eye x=\"%lf\" y=\"%lf\" z=\"%lf\"", &x, &y, &z), 3);
    // The tolerance is in degrees; 1e-9 of a degree is about a tenth of a millimetre on the
    // ground.
    EXPECT_NEAR(x, expected[0].x, 1e-9);
    EXPECT_NEAR(y, expected[0].y, 1e-9);

    // Read back (the file names LL84): the same render coordinates.
    auto fresh = std::make_shared<Render2WorldCoords>(world, render, offset);
    navtest::StoryboardRig target;
    ASSERT_TRUE(ReadBytes(target.storyboard, QByteArray::fromStdString(text), nullptr, fresh));
    EXPECT_TRUE(fresh->ImportSystem()->IsSameAs(world.get()));
    const ShotData* read = target.storyboard.FirstStory()->FirstSequence()->FirstShot();
    // These are render coordinates in metres again, so the tolerance is a hundredth of a
    // millimetre after projecting there and back.
    EXPECT_NEAR(read->camera.eye.x, 100.0, 1e-5);
    EXPECT_NEAR(read->camera.eye.y, 200.0, 1e-5);
    EXPECT_NEAR(read->camera.eye.z, 50.0, 1e-5);
    EXPECT_NEAR(read->camera.center.x, -300.0, 1e-5);
    // A code the library does not know is refused.
    QString message;
    // The rig is new, but the mapping is the one that has just imported LL84; an unknown code has
    // to fail even though an earlier import system is available.
    navtest::StoryboardRig refused;
    EXPECT_FALSE(ReadBytes(
        refused.storyboard,
        QByteArray::fromStdString("<flythread srscode='NO-SUCH-SYSTEM'><storyboard><story/>"
                                  "</storyboard></flythread>"),
        &message, fresh));
    EXPECT_EQ(message.toStdString(),
              "File import failed, because SRS of the file could not be transformed.");
}

TEST(Render2WorldCoords, RoundTripThroughTheWorldSystem) {
    auto world = SRSCoordSys::Create(L"LL84");
    auto render = SRSCoordSys::Create(L"UTM84-33N");
    Render2WorldCoords mapping(world, render, orv::Vec<3, double>(400000.0, 5000000.0, 10.0));
    // The import system must be set before ImportToRender is used. It equals the world system
    // here, so that ImportToRender undoes RenderToWorld.
    ASSERT_TRUE(mapping.SetImportCoordinateSystem(L"LL84"));
    double p[3] = {1234.5, -678.25, 42.0};
    mapping.RenderToWorld(p);
    // The point is converted in place. With the offset alone it would have an easting of 401234.5,
    // so a value below 180 shows that it was really turned into degrees.
    EXPECT_LT(std::fabs(p[0]), 180.0);
    mapping.ImportToRender(p);
    EXPECT_NEAR(p[0], 1234.5, 1e-5);
    EXPECT_NEAR(p[1], -678.25, 1e-5);
    EXPECT_NEAR(p[2], 42.0, 1e-9);
    EXPECT_FALSE(mapping.SetImportCoordinateSystem(L"NO-SUCH-SYSTEM"));
    // The comparison covers the world system, the render system and the offset, and the failed
    // import just before has left them as they were.
    EXPECT_TRUE(mapping.IsSame(world, render, orv::Vec<3, double>(400000.0, 5000000.0, 10.0)));
    // Offsets are compared exactly: a difference of 1e-9 in z is enough to make the mappings
    // differ.
    EXPECT_FALSE(
        mapping.IsSame(world, render, orv::Vec<3, double>(400000.0, 5000000.0, 10.000000001)));
}

TEST(StoryboardFiles, EntryPoints) {
    navtest::StoryboardRig rig;
    orv::StoryboardFiles files;
    auto world = SRSCoordSys::Create(L"LL84");
    auto render = SRSCoordSys::Create(L"UTM84-32N");
    const orv::Vec<3, double> offset(1.0, 2.0, 3.0);
    // Before a storyboard is attached nothing is read or written.
    EXPECT_FALSE(files.writeFlythreadState("/tmp/none.xml", -1));
    EXPECT_FALSE(files.readFlythreadState("/tmp/none.xml", false));
    // Without a mapping: a change when both systems are there.
    EXPECT_TRUE(files.coordinateSystemChanged(world, render, offset));
    // With no mapping and no render system there is nothing to change from or to, so this is no
    // change. Once a mapping exists, the same arguments do count as one, as checked further down.
    EXPECT_FALSE(files.coordinateSystemChanged(world, nullptr, offset));
    files.SetStoryboard(&rig.storyboard);
    // Filling first gives the reset something to clear; an empty storyboard would pass the count
    // of zero without any work.
    Fill(rig.storyboard);
    files.resetStoryBoard(world, render, offset);
    EXPECT_TRUE(files.isCoordinateSystemValid());
    EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 0u);
    // The reset has stored these two systems and this offset, so asking with the same values
    // reports no change.
    EXPECT_FALSE(files.coordinateSystemChanged(world, render, offset));
    EXPECT_TRUE(
        files.coordinateSystemChanged(world, render, orv::Vec<3, double>(1.0, 2.0, 3.0000001)));
    EXPECT_TRUE(files.coordinateSystemChanged(world, nullptr, offset));

    // The reset emptied the storyboard, so it is filled again to have two sequences to write.
    Fill(rig.storyboard);
    svtest::TempDir dir("flythread");
    const QString file = QString::fromStdString(dir.sub("Flythread.xml"));
    ASSERT_TRUE(files.writeFlythreadState(file, -1));
    // With true the file replaces what is there, so two sequences stay two. With false below it is
    // appended, giving 2 + 2 = 4.
    ASSERT_TRUE(files.readFlythreadState(file, true));
    EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 2u);
    ASSERT_TRUE(files.readFlythreadState(file, false));
    EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 4u);
    // The setting is static and holds for the whole process, so it is switched back right after
    // the one call that is expected to fail.
    orv::Log::setSilent(true); // the failure is logged
    EXPECT_FALSE(files.readFlythreadState(QString::fromStdString(dir.sub("missing.xml")), false));
    orv::Log::setSilent(false);

    // A missing world system takes the mapping away, but the storyboard is cleared all the same.
    files.resetStoryBoard(nullptr, render, offset);
    EXPECT_FALSE(files.isCoordinateSystemValid());
    EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 0u);

    EXPECT_FALSE(orv::StoryboardFiles::GetSequenceStorageFolder().isEmpty());
    // The folder is static as well and would stay at this path for later tests if it were not set
    // again at the end.
    orv::StoryboardFiles::SetSequenceStorageFolder("/somewhere");
    EXPECT_EQ(orv::StoryboardFiles::GetSequenceStorageFolder().toStdString(), "/somewhere");
    orv::StoryboardFiles::SetSequenceStorageFolder(QString());
}

} // namespace flythread_file_test
