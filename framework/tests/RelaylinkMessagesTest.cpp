/*
 * Checks the Relaylink XML messages in both directions: hand-written documents go through the
 * decoders, encoder output is compared with exact text, and written documents are parsed and read
 * back. Document owns one hub document id, and the messages work on that id. Decode runs a decoder
 * chosen by name and flattens its outputs into one string, which CheckDecodes compares with a
 * table row along with the return value and the captured trace lines. Outputs are preset before
 * decoding, so an untouched output can be told from an assigned one. Later tests repeat the number
 * checks under a decimal-comma locale and pass written files to xmllint with a schema.
 */
#include "svframework/Relaylink/Confluo/RelaylinkBrume.h"
#include "svframework/Relaylink/Confluo/RelaylinkBusyState.h"
#include "svframework/Relaylink/Confluo/RelaylinkDCC.h"
#include "svframework/Relaylink/Confluo/RelaylinkGlazeworth.h"
#include "svframework/Relaylink/Confluo/RelaylinkPacetor.h"
#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"

#include "cflhub/CflXml.h"

#include "RelaylinkTraceCapture.h"

#include "svtest/DecimalCommaLocale.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace relaylink_messages_test {

using namespace Confluo;
using Particle = RelaylinkBrumeToDCCMessage::ParticleCache;
using Geometry = RelaylinkBrumeToDCCMessage::GeometryCache;

// A hub document, closed when the test is done with it.
class Document {
public:
    // The id may come from creating or from parsing, and neither constructor checks it. An id of
    // zero or less counts as no document: the destructor skips it, and CheckDecodes asserts
    // against it before decoding.
    Document() : m_id(CflXml_createDocument()) {}
    explicit Document(const std::string& text) : m_id(CflXml_parseDocument(text.c_str())) {}
    ~Document() {
        if (m_id > 0)
            CflXml_closeDocument(m_id);
    }
    // A copy would hold the same id and close the document a second time, so documents are passed
    // by reference or held through a unique_ptr.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    int id() const { return m_id; }

    // Serialises the whole document. The hub calls back with the size it needs, the lambda resizes
    // the string to that size, and the hub writes into the returned buffer. The hub's return code
    // is not looked at, so if the callback never runs the result is an empty string.
    std::string text(bool indent = false) const {
        std::string out;
        CflXml_copyDocumentToString(
            m_id, indent ? 1 : 0,
            [](void* user, int size) -> void* {
                // The user pointer is the address of out, handed over as the last argument; a
                // captureless lambda is needed to convert to a plain function pointer.
                auto* s = static_cast<std::string*>(user);
                // The size counts the terminating zero, so it ends up inside the string's length.
                // A text of three characters asks for four, and the pop_back below brings the
                // length back to three.
                s->resize(static_cast<size_t>(size));
                return &(*s)[0];
            },
            &out);
        // pop_back on an empty string is undefined behaviour, hence the check.
        if (!out.empty())
            out.pop_back(); // the terminating zero
        return out;
    }
    // No element is open: the next reader starts from the document's top.
    bool atDocumentLevel() const {
        // The name itself is not used. A nonzero return from the query is what says that there is
        // no current element.
        const char* name = nullptr;
        return CflXml_getElementName(m_id, &name) != 0;
    }

private:
    int m_id;
};

// The messages' trace categories.
constexpr const char* kCategories =
    "CflRelaylinkDCC,CflRelaylinkPacetor,CflRelaylinkGlazeworth,CflRelaylinkBrume";

// Formats a list as "[a,b]". An empty last item shows as a trailing comma, as in "[one,two,]", but
// a list holding a single empty string prints "[]", the same as an empty list.
std::string Join(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

// The number of emitter shapes the message set knows.
size_t ShapeTypeCount() {
    // Kept by hand and tied to ShapeType: values 0 to 9 are known, and the encoder test expects 10
    // to be traced as unknown. Adding a shape means changing this count, that expectation and the
    // upper bound of the shape loop in the schema test.
    return 10;
}

// Gives at most six significant digits, which suits the short values in the tables. The round-trip
// test compares doubles directly instead, because a difference beyond the sixth digit would vanish
// here.
std::string Number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// Runs one decoder on a document, its outputs first set to values no document gives, and
// describes what they hold afterwards.
std::string Decode(const std::string& decoder, int document, bool& result) {
    // 5 is outside both enumerations' tables. A row that expects T=5 and A=5 therefore says that
    // the decoder returned before assigning them, while T=1 and A=0 are what a successful decode
    // gives for missing attributes.
    auto t = static_cast<TargetScene>(5);
    auto a = static_cast<ObjectAction>(5);
    std::string f = "keep", s = "keep";
    // Captures by reference and must be called after the decoder has run; called earlier, it would
    // describe the presets.
    auto base = [&] {
        return "T=" + std::to_string(static_cast<int>(t)) + " F=" + f +
               " A=" + std::to_string(static_cast<int>(a));
    };
    // These four kinds have the same parameter list and so share one output form. S is the scene
    // path, whichever attribute the kind reads it from: DCCSenePath for most, PacetorScenePath for
    // PacetorToDCC.
    if (decoder == "DCC" || decoder == "DCCToPacetor" || decoder == "PacetorToDCC" ||
        decoder == "DCCToGlazeworth") {
        if (decoder == "DCC")
            result = RelaylinkDCCToDCCMessage::decode(document, t, f, a, s);
        else if (decoder == "DCCToPacetor")
            result = RelaylinkDCCToPacetorMessage::decode(document, t, f, a, s);
        else if (decoder == "PacetorToDCC")
            result = RelaylinkPacetorToDCCMessage::decode(document, t, f, a, s);
        else
            result = RelaylinkDCCToGlazeworthMessage::decode(document, t, f, a, s);
        return base() + " S=" + s;
    }
    if (decoder == "GlazeworthToDCC") {
        auto u = static_cast<AspectsToUpdate>(5);
        result = RelaylinkGlazeworthToDCCMessage::decode(document, t, f, a, u, s);
        return base() + " U=" + std::to_string(static_cast<int>(u)) + " S=" + s;
    }
    if (decoder == "DCCToBrume") {
        // Two entries to start with separate a list that is left alone from one that is emptied: a
        // document without ObjectsToFullyUpdate ends as N=[keep1,keep2], one with an empty element
        // as N=[].
        std::vector<std::string> names = {"keep1", "keep2"};
        std::string camera = "keep", pattern = "keep", dir = "keep";
        result =
            RelaylinkDCCToBrumeMessage::decode(document, t, f, names, a, camera, pattern, dir, s);
        return base() + " N=" + Join(names) + " C=" + camera + " P=" + pattern + " D=" + dir +
               " S=" + s;
    }
    if (decoder == "BrumeToDCC") {
        // One kept particle and one kept geometry serve the same purpose as the names above. Apart
        // from the name, the particle keeps its defaults, which print as "keep/0//0 0 0 0 0 0 0 0
        // 0".
        Particle kept;
        kept.name = "keep";
        std::vector<Particle> particles = {kept};
        std::vector<Geometry> geometries = {{"keep", "keep"}};
        auto u = static_cast<UpVectorType>(5);
        // For this kind a false result does not mean that the outputs are untouched. With both
        // caches present but empty it fails with "No cache objects." after all outputs have been
        // assigned, whereas a wrong root or version leaves them all as they were.
        result = RelaylinkBrumeToDCCMessage::decode(document, particles, geometries, t, f, a, u, s);
        std::vector<std::string> p, g;
        for (const Particle& c : particles) {
            // The order is name, shape number, path, then translation, rotation and scale. Paths
            // usually start with a slash themselves, so a cache named b with shape 8, path /b and
            // Tx 6 reads "b/8//b/6 0 0 0 0 0 0 0 0".
            p.push_back(c.name + "/" + std::to_string(static_cast<int>(c.shape)) + "/" + c.path +
                        "/" + Number(c.tx) + " " + Number(c.ty) + " " + Number(c.tz) + " " +
                        Number(c.rx) + " " + Number(c.ry) + " " + Number(c.rz) + " " +
                        Number(c.sx) + " " + Number(c.sy) + " " + Number(c.sz));
        }
        for (const Geometry& c : geometries)
            g.push_back(c.name + "/" + c.path);
        return "P=" + Join(p) + " G=" + Join(g) + " " + base() +
               " U=" + std::to_string(static_cast<int>(u)) + " S=" + s;
    }
    if (decoder == "BusyState") {
        // A bool has no spare value to serve as a preset, so the decoder runs twice, from true and
        // from false. The returned result is that of the first run.
        bool busy = true;
        bool untouched = true;
        result = RelaylinkBusyStateMessage::decode(document, busy);
        // A second run from false tells an assignment from an untouched true.
        bool other = false;
        RelaylinkBusyStateMessage::decode(document, other);
        // Untouched means that each run kept its own start value. A Busy document makes both true
        // and prints B=1, a Ready one makes both false and prints B=0, and a refused one leaves
        // true and false and prints B=keep.
        untouched = busy && !other;
        return untouched ? "B=keep" : std::string("B=") + (busy ? "1" : "0");
    }
    // Reached when a row misspells a decoder. The failure is not fatal, and result keeps the
    // caller's preset, so the row fails on its return value as well.
    ADD_FAILURE() << "no decoder " << decoder;
    return std::string();
}

// A complete, valid DCC send, also used as the wrong kind for the other decoders. DCCSenePath is
// the spelling the decoders read and the encoders write; changing it here would leave S empty.
const char* const kDCCSend = "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"Current\" "
                             "FbxFilePath=\"/m/a.fbx\" ObjectAction=\"Add\" DCCSenePath=\"/s\"/>";

// One row per case of the reading rules, over hand-written documents.
struct DecodeRow {
    // Must be one of the names that Decode compares against.
    const char* decoder;
    std::string text;
    bool result;
    // The exact string Decode returns, presets included, so a row also states which outputs stay
    // unchanged.
    std::string outputs;
    // Whole trace lines in order, each with its newline; an empty list demands silence.
    std::vector<std::string> trace;
};

// Runs each row on a document of its own and checks four things: the outputs, the return value,
// the trace and that no element is left open.
void CheckDecodes(const std::vector<DecodeRow>& rows) {
    // One capture serves the whole table and is cleared for each row; without that, lines from one
    // row would count against the next.
    fwtest::RelaylinkTraceCapture trace(kCategories);
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(std::string(row.decoder) + " on " + row.text);
        Document document(row.text);
        // A document that doesn't parse ends this helper, so the remaining rows of the table are
        // not run.
        ASSERT_GT(document.id(), 0);
        trace.clear();
        // Starts as the opposite of what the row expects, so a result that was never assigned
        // cannot pass by luck.
        bool result = !row.result;
        EXPECT_EQ(Decode(row.decoder, document.id(), result), row.outputs);
        EXPECT_EQ(result, row.result);
        std::vector<std::string> lines = trace.lines();
        // Both runs work on the same document and trace alike, so the first half of the lines
        // belongs to one run.
        if (std::string(row.decoder) == "BusyState") // decoded twice
            lines.resize(lines.size() / 2);
        EXPECT_EQ(lines, row.trace);
        // Required after refusals as much as after successes, since the next reader of the same
        // document looks for the root from the top.
        EXPECT_TRUE(document.atDocumentLevel());
    }
}

// The send of a DCC application: version, scene, action and paths.
TEST(RelaylinkMessages, DecodersFollowTheReadingRules) {
    // The version is compared as exact text: "1.0 " with a trailing space is refused, and a
    // missing version is reported as an empty one. Enumeration texts are case-sensitive and
    // unknown ones are not an error: "current" becomes New (1) and "add" becomes Update (0), the
    // same as when the attribute is missing. Missing paths become empty strings instead of keeping
    // the caller's value.
    CheckDecodes({
        {"DCC", kDCCSend, true, "T=0 F=/m/a.fbx A=1 S=/s", {}},
        {"DCC",
         "<RelaylinkDCCSend Version=\"1.1\" TargetScene=\"New\" FbxFilePath=\"x\"/>",
         false,
         "T=5 F=keep A=5 S=keep",
         {"Version error.  Expected 1.0 and got 1.1\n"}},
        {"DCC",
         "<RelaylinkDCCSend TargetScene=\"New\"/>",
         false,
         "T=5 F=keep A=5 S=keep",
         {"Version error.  Expected 1.0 and got \n"}},
        {"DCC",
         "<RelaylinkDCCSend Version=\"1.0 \"/>",
         false,
         "T=5 F=keep A=5 S=keep",
         {"Version error.  Expected 1.0 and got 1.0 \n"}},
        {"DCC",
         "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"current\" ObjectAction=\"add\"/>",
         true,
         "T=1 F= A=0 S=",
         {}},
        {"DCC",
         "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"\" ObjectAction=\"Update\"/>",
         true,
         "T=1 F= A=0 S=",
         {}},
        {"DCC", "<RelaylinkDCCSend Version=\"1.0\"/>", true, "T=1 F= A=0 S=", {}},
        {"DCC",
         "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"New\" ObjectAction=\"Add\"/>",
         true,
         "T=1 F= A=1 S=",
         {}},
    });
}

// Silent refusals of the kinds a DCC application sends; the "ToDCC" kinds trace.
TEST(RelaylinkMessages, DecodersOfOtherKindsRefuseADCCSend) {
    // The root name is judged before the version. BrumeToDCC expects version 1.1 and this document
    // carries 1.0, yet the trace shows the root error and no version error.
    CheckDecodes({
        {"DCCToPacetor", kDCCSend, false, "T=5 F=keep A=5 S=keep", {}},
        {"PacetorToDCC",
         kDCCSend,
         false,
         "T=5 F=keep A=5 S=keep",
         {"Error accessing root element.\n"}},
        {"DCCToGlazeworth", kDCCSend, false, "T=5 F=keep A=5 S=keep", {}},
        {"GlazeworthToDCC",
         kDCCSend,
         false,
         "T=5 F=keep A=5 U=5 S=keep",
         {"Error accessing root element.\n"}},
        {"DCCToBrume",
         kDCCSend,
         false,
         "T=5 F=keep A=5 N=[keep1,keep2] C=keep P=keep D=keep S=keep",
         {}},
        {"BrumeToDCC",
         kDCCSend,
         false,
         "P=[keep/0//0 0 0 0 0 0 0 0 0] G=[keep/keep] T=5 F=keep "
         "A=5 U=5 S=keep",
         {"Error accessing root element.\n"}},
        {"BusyState", kDCCSend, false, "B=keep", {}},
    });
}

// The Pacetor and Glazeworth kinds, both ways; the aspects to update.
TEST(RelaylinkMessages, PacetorAndGlazeworthDecodersReadTheirOwnKinds) {
    // The first row carries both scene attributes and expects S=ps, so PacetorToDCC must ignore
    // DCCSenePath. For AspectsToUpdate, Textures is 0, Meshes 1 and MeshesAndTextures 2; the
    // misspelt "meshes" gives 1 because that is also the default for a missing attribute.
    CheckDecodes({
        {"PacetorToDCC",
         "<RelaylinkPacetorSendToDCC Version=\"1.0\" TargetScene=\"Current\" FbxFilePath=\"p\" "
         "ObjectAction=\"Add\" PacetorScenePath=\"ps\" DCCSenePath=\"no\"/>",
         true,
         "T=0 F=p A=1 S=ps",
         {}},
        {"DCCToPacetor",
         "<RelaylinkPacetorSend Version=\"1.0\" FbxFilePath=\"p\" DCCSenePath=\"d\"/>",
         true,
         "T=1 F=p A=0 S=d",
         {}},
        {"DCCToGlazeworth",
         "<RelaylinkGlazeworthSend Version=\"1.0\" FbxFilePath=\"g\" DCCSenePath=\"d\"/>",
         true,
         "T=1 F=g A=0 S=d",
         {}},
        {"GlazeworthToDCC",
         "<RelaylinkGlazeworthSendToDCC Version=\"1.0\" AspectsToUpdate=\"meshes\" "
         "GlazeworthScenePath=\"gs\"/>",
         true,
         "T=1 F= A=0 U=1 S=gs",
         {}},
        {"GlazeworthToDCC",
         "<RelaylinkGlazeworthSendToDCC Version=\"1.0\" AspectsToUpdate=\"Textures\"/>",
         true,
         "T=1 F= A=0 U=0 S=",
         {}},
        {"GlazeworthToDCC",
         "<RelaylinkGlazeworthSendToDCC Version=\"1.0\" AspectsToUpdate=\"MeshesAndTextures\"/>",
         true,
         "T=1 F= A=0 U=2 S=",
         {}},
        {"GlazeworthToDCC",
         "<RelaylinkGlazeworthSendToDCC Version=\"1.0\"/>",
         true,
         "T=1 F= A=0 U=1 S=",
         {}},
        {"GlazeworthToDCC",
         "<RelaylinkGlazeworthSendToDCC Version=\"2.0\"/>",
         false,
         "T=5 F=keep A=5 U=5 S=keep",
         {"Version error.  Expected 1.0 and got 2.0\n"}},
    });
}

// Brume: lists, shapes, up vectors, numbers.
TEST(RelaylinkMessages, BrumeDecodersReadListsShapesUpVectorsAndNumbers) {
    // Child elements of the lists count whatever their names: <Other> supplies a name and
    // <Emitter> a cache. A cache's numbers come from its child element, again of any name, or from
    // its own attributes when it has no child, as with Tx="6" on the emitter. A missing number is
    // 0, so the absent Rz gives "4 5 0". Unknown shapes and up vectors become 0 with a trace line
    // each, and decoding still succeeds.
    CheckDecodes({
        {"DCCToBrume",
         "<RelaylinkBrumeSend Version=\"1.0\" TargetScene=\"Current\" FbxFilePath=\"b.fbx\" "
         "ObjectAction=\"Add\" Camera=\"cam\" CacheFileNamePattern=\"c_#\" CacheDir=\"/c\" "
         "DCCSenePath=\"/d\"><ObjectsToFullyUpdate><Name>one</Name><Other>two</Other><Name/>"
         "</ObjectsToFullyUpdate></RelaylinkBrumeSend>",
         true,
         "T=0 F=b.fbx A=1 N=[one,two,] C=cam P=c_# D=/c S=/d",
         {}},
        {"DCCToBrume",
         "<RelaylinkBrumeSend Version=\"1.0\" Camera=\"c\"/>",
         true,
         "T=1 F= A=0 N=[keep1,keep2] C=c P= D= S=",
         {}},
        {"DCCToBrume",
         "<RelaylinkBrumeSend Version=\"1.0\"><ObjectsToFullyUpdate/></RelaylinkBrumeSend>",
         true,
         "T=1 F= A=0 N=[] C= P= D= S=",
         {}},
        {"DCCToBrume",
         "<RelaylinkBrumeSend Version=\"1.1\"/>",
         false,
         "T=5 F=keep A=5 N=[keep1,keep2] C=keep P=keep D=keep S=keep",
         {"Version error.  Expected 1.0 and got 1.1\n"}},
        {"BrumeToDCC",
         "<RelaylinkBrumeSendToDCC Version=\"1.0\"/>",
         false,
         "P=[keep/0//0 0 0 0 0 0 0 0 0] G=[keep/keep] T=5 F=keep A=5 U=5 S=keep",
         {"Version error.  Expected 1.1 and got 1.0\n"}},
        {"BrumeToDCC",
         "<RelaylinkBrumeSendToDCC Version=\"1.1\" TargetScene=\"Current\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" UpVector=\"z\" VantrelScenePath=\"/v\"><ParticleCaches>"
         "<Cache Name=\"a\" Shape=\"Blob\" Path=\"/a\"><LocalTransform Tx=\"1.5\" Ty=\"-2\" "
         "Tz=\"3\" Rx=\"4\" Ry=\"5\" Sx=\"7\" Sy=\"8\" Sz=\"9\"/></Cache>"
         "<Emitter Name=\"b\" Shape=\"Cone\" Path=\"/b\" Tx=\"6\"/>"
         "<X Name=\"c\" Shape=\"Point\"><Whatever Sz=\"2.5\"/></X>"
         "</ParticleCaches><GeometryCaches><Cache Name=\"g\" Path=\"/g\"/></GeometryCaches>"
         "</RelaylinkBrumeSendToDCC>",
         true,
         "P=[a/9//a/1.5 -2 3 4 5 0 7 8 9,b/8//b/6 0 0 0 0 0 0 0 0,c/0//0 0 0 0 0 0 0 0 2.5] "
         "G=[g//g] T=0 F=f A=1 U=1 S=/v",
         {}},
        {"BrumeToDCC",
         "<RelaylinkBrumeSendToDCC Version=\"1.1\" UpVector=\"Y\"><ParticleCaches><Cache "
         "Name=\"s\" Shape=\"sphere\"/><Cache Name=\"m\"/></ParticleCaches>"
         "</RelaylinkBrumeSendToDCC>",
         true,
         "P=[s/0//0 0 0 0 0 0 0 0 0,m/0//0 0 0 0 0 0 0 0 0] G=[keep/keep] T=1 F= A=0 U=0 S=",
         {"Unknown shape name: sphere\n", "Unknown shape name: \n", "Unknown up vector name: Y\n"}},
        {"BrumeToDCC",
         "<RelaylinkBrumeSendToDCC Version=\"1.1\" TargetScene=\"Current\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" UpVector=\"z\" VantrelScenePath=\"/v\"><ParticleCaches/>"
         "<GeometryCaches/></RelaylinkBrumeSendToDCC>",
         false,
         "P=[] G=[] T=0 F=f A=1 U=1 S=/v",
         {"No cache objects.\n"}},
    });
}

// Busy state: only "Busy" is busy; refusals say nothing.
TEST(RelaylinkMessages, BusyStateIsBusyOnlyWhenItSaysBusy) {
    // An unknown or missing State is a successful decode to not busy (B=0). A wrong version is a
    // refusal that keeps the caller's flag (B=keep), so callers must look at the return value to
    // tell the two apart.
    CheckDecodes({
        {"BusyState", "<RelaylinkBusyState Version=\"1.0\" State=\"Busy\"/>", true, "B=1", {}},
        {"BusyState", "<RelaylinkBusyState Version=\"1.0\" State=\"busy\"/>", true, "B=0", {}},
        {"BusyState", "<RelaylinkBusyState Version=\"1.0\" State=\"Ready\"/>", true, "B=0", {}},
        {"BusyState", "<RelaylinkBusyState Version=\"1.0\"/>", true, "B=0", {}},
        {"BusyState", "<RelaylinkBusyState Version=\"1.1\" State=\"Busy\"/>", false, "B=keep", {}},
    });
}

// A failed decoder leaves the document where it found it: the next one finds the root.
TEST(RelaylinkMessages, DecodersOneAfterAnotherFindTheRoot) {
    // One document serves all the calls below, unlike the tables, where each row gets a new one.
    // Two refusals come first, then two successes, which shows that reading uses nothing up.
    Document document(kDCCSend);
    TargetScene t = TargetScene::New;
    ObjectAction a = ObjectAction::Update;
    std::string f, s;
    EXPECT_FALSE(RelaylinkDCCToPacetorMessage::decode(document.id(), t, f, a, s));
    EXPECT_FALSE(RelaylinkPacetorToDCCMessage::decode(document.id(), t, f, a, s));
    EXPECT_TRUE(RelaylinkDCCToDCCMessage::decode(document.id(), t, f, a, s));
    EXPECT_TRUE(RelaylinkDCCToDCCMessage::decode(document.id(), t, f, a, s));
    EXPECT_EQ(f, "/m/a.fbx");
    // matches sits between two decodes because it too has to open the root to look at it and must
    // close it again, whether it answers true or false.
    EXPECT_TRUE(RelaylinkDCCToDCCMessage::matches(document.id()));
    EXPECT_FALSE(RelaylinkBusyStateMessage::matches(document.id()));
    EXPECT_TRUE(RelaylinkDCCToDCCMessage::decode(document.id(), t, f, a, s));

    // A refusal for the version closes the root it opened too.
    Document wrong("<RelaylinkDCCSend Version=\"2\"><Child/></RelaylinkDCCSend>");
    EXPECT_FALSE(RelaylinkDCCToDCCMessage::decode(wrong.id(), t, f, a, s));
    EXPECT_TRUE(wrong.atDocumentLevel());
    // The single root must be found again from the top after the refusal.
    EXPECT_EQ(CflXml_getNbElements(wrong.id(), "RelaylinkDCCSend"), 1);
}

// A kind matches when the root element has its name and its own version: 1.0 for busy state and
// DCC send, 1.1 for Brume to DCC. A matching element deeper in the document does not count, as the
// row with <Other> around a busy state shows.
TEST(RelaylinkMessages, MatchesLooksAtTheRootNameThenTheVersion) {
    const struct {
        const char* text;
        // Expected answers of the three matches calls; at most one is true in a row, since a root
        // has one name.
        bool busy, dcc, brumeToDcc;
    } rows[] = {
        {"<RelaylinkBusyState Version=\"1.0\" State=\"Busy\"/>", true, false, false},
        {"<RelaylinkBusyState Version=\"1.1\"/>", false, false, false},
        {"<RelaylinkBusyState/>", false, false, false},
        {"<Other Version=\"1.0\"/>", false, false, false},
        {"<Other Version=\"1.0\"><RelaylinkBusyState Version=\"1.0\"/></Other>", false, false,
         false},
        {kDCCSend, false, true, false},
        {"<RelaylinkBrumeSendToDCC Version=\"1.1\"/>", false, false, true},
        {"<RelaylinkBrumeSendToDCC Version=\"1.0\"/>", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Document document(row.text);
        EXPECT_EQ(RelaylinkBusyStateMessage::matches(document.id()), row.busy);
        EXPECT_EQ(RelaylinkDCCToDCCMessage::matches(document.id()), row.dcc);
        EXPECT_EQ(RelaylinkBrumeToDCCMessage::matches(document.id()), row.brumeToDcc);
        EXPECT_TRUE(document.atDocumentLevel());
    }
    // A new document has no root element at all, which must give false and not an error.
    Document empty;
    EXPECT_FALSE(RelaylinkBusyStateMessage::matches(empty.id()));
}

// What each encoder writes, attribute by attribute in order, values outside the tables
// included.
TEST(RelaylinkMessages, EncodersWriteEachKindInOrder) {
    // Turns 7, a value outside the tables, into whichever enumeration is passed in. The encoders
    // then write a fallback without tracing: New, Add and Meshes. The action's fallback differs by
    // direction, since the decoders read an unknown action as Update.
    const auto seven = [](auto e) { return static_cast<decltype(e)>(7); };
    const struct {
        // Receives the id of an empty document and writes one message into it.
        std::function<void(int)> encode;
        std::string text;
        std::vector<std::string> trace;
    } rows[] = {
        {[](int d) {
             RelaylinkDCCToDCCMessage::encode(d, TargetScene::New, "/a & <b>.fbx",
                                              ObjectAction::Add, "???");
         },
         "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"New\" FbxFilePath=\"/a &amp; "
         "&lt;b&gt;.fbx\" ObjectAction=\"Add\" DCCSenePath=\"???\"/>",
         {}},
        {[&](int d) {
             // A null scene path is allowed here and is written as an empty attribute; the
             // attribute is not dropped.
             RelaylinkDCCToDCCMessage::encode(d, seven(TargetScene{}), "f", seven(ObjectAction{}),
                                              nullptr);
         },
         "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"New\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" DCCSenePath=\"\"/>",
         {}},
        {[](int d) {
             RelaylinkDCCToPacetorMessage::encode(d, TargetScene::Current, "f",
                                                  ObjectAction::Update, "s");
         },
         "<RelaylinkPacetorSend Version=\"1.0\" TargetScene=\"Current\" FbxFilePath=\"f\" "
         "ObjectAction=\"Update\" DCCSenePath=\"s\"/>",
         {}},
        {[](int d) {
             RelaylinkPacetorToDCCMessage::encode(d, TargetScene::Current, "f",
                                                  ObjectAction::Update, "s");
         },
         "<RelaylinkPacetorSendToDCC Version=\"1.0\" TargetScene=\"Current\" FbxFilePath=\"f\" "
         "ObjectAction=\"Update\" PacetorScenePath=\"s\"/>",
         {}},
        {[](int d) {
             RelaylinkDCCToGlazeworthMessage::encode(d, TargetScene::Current, "f",
                                                     ObjectAction::Add, "s");
         },
         "<RelaylinkGlazeworthSend Version=\"1.0\" TargetScene=\"Current\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" DCCSenePath=\"s\"/>",
         {}},
        {[&](int d) {
             RelaylinkGlazeworthToDCCMessage::encode(d, TargetScene::New, "f", ObjectAction::Add,
                                                     seven(AspectsToUpdate{}), "s");
         },
         "<RelaylinkGlazeworthSendToDCC Version=\"1.0\" TargetScene=\"New\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" AspectsToUpdate=\"Meshes\" GlazeworthScenePath=\"s\"/>",
         {}},
        {[](int d) {
             RelaylinkGlazeworthToDCCMessage::encode(d, TargetScene::New, "f", ObjectAction::Add,
                                                     AspectsToUpdate::MeshesAndTextures, "s");
         },
         "<RelaylinkGlazeworthSendToDCC Version=\"1.0\" TargetScene=\"New\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" AspectsToUpdate=\"MeshesAndTextures\" GlazeworthScenePath=\"s\"/>",
         {}},
        {[](int d) { RelaylinkBusyStateMessage::encode(d, true); },
         "<RelaylinkBusyState Version=\"1.0\" State=\"Busy\"/>",
         {}},
        {[](int d) { RelaylinkBusyStateMessage::encode(d, false); },
         "<RelaylinkBusyState Version=\"1.0\" State=\"Ready\"/>",
         {}},
        {[](int d) {
             RelaylinkDCCToBrumeMessage::encode(d, TargetScene::Current, "b.fbx", {"one", "two"},
                                                ObjectAction::Update, "cam", "c_#", "/c", "/d");
         },
         "<RelaylinkBrumeSend Version=\"1.0\" TargetScene=\"Current\" FbxFilePath=\"b.fbx\" "
         "ObjectAction=\"Update\" Camera=\"cam\" CacheFileNamePattern=\"c_#\" CacheDir=\"/c\" "
         "DCCSenePath=\"/d\"><ObjectsToFullyUpdate><Name>one</Name><Name>two</Name>"
         "</ObjectsToFullyUpdate></RelaylinkBrumeSend>",
         {}},
        {[](int d) {
             // The empty list still writes its ObjectsToFullyUpdate element. That matters to the
             // reader, because DCCToBrume empties the caller's list when the element is there and
             // leaves the list alone when it is missing.
             RelaylinkDCCToBrumeMessage::encode(d, TargetScene::New, "", {}, ObjectAction::Add, "",
                                                "", "", "");
         },
         "<RelaylinkBrumeSend Version=\"1.0\" TargetScene=\"New\" FbxFilePath=\"\" "
         "ObjectAction=\"Add\" Camera=\"\" CacheFileNamePattern=\"\" CacheDir=\"\" "
         "DCCSenePath=\"\"><ObjectsToFullyUpdate/></RelaylinkBrumeSend>",
         {}},
        {[](int d) {
             Particle p;
             p.name = "p";
             // 10 is one past the last known shape, so Point is written and the value is traced.
             p.shape = static_cast<ShapeType>(10);
             p.path = "/p";
             p.tx = 0.5;
             p.rz = -2;
             p.sz = 1e-7;
             // Carries no numbers, to show that LocalTransform is written in full with zeros and
             // that an unset path becomes an empty attribute.
             Particle q;
             q.name = "q";
             q.shape = ShapeType::Capsule;
             // The up vector -1 falls back to "y" with a trace line. That line is expected after
             // the one for the shape, although UpVector stands earlier in the text, so the order
             // of the checks inside the encoder is fixed by this row.
             RelaylinkBrumeToDCCMessage::encode(d, {p, q}, {{"g", "/g"}}, TargetScene::Current, "f",
                                                ObjectAction::Add, static_cast<UpVectorType>(-1),
                                                "/v");
         },
         "<RelaylinkBrumeSendToDCC Version=\"1.1\" TargetScene=\"Current\" FbxFilePath=\"f\" "
         "ObjectAction=\"Add\" UpVector=\"y\" VantrelScenePath=\"/v\"><ParticleCaches>"
         "<Cache Name=\"p\" Shape=\"Point\" Path=\"/p\"><LocalTransform Tx=\"0.5\" Ty=\"0\" "
         "Tz=\"0\" Rx=\"0\" Ry=\"0\" Rz=\"-2\" Sx=\"0\" Sy=\"0\" Sz=\"1e-07\"/></Cache>"
         "<Cache Name=\"q\" Shape=\"Capsule\" Path=\"\"><LocalTransform Tx=\"0\" Ty=\"0\" "
         "Tz=\"0\" Rx=\"0\" Ry=\"0\" Rz=\"0\" Sx=\"0\" Sy=\"0\" Sz=\"0\"/></Cache>"
         "</ParticleCaches><GeometryCaches><Cache Name=\"g\" Path=\"/g\"/></GeometryCaches>"
         "</RelaylinkBrumeSendToDCC>",
         {"Unknown shape type: 10\n", "Unknown up vector type: -1\n"}},
        {[](int d) {
             // With nothing in either list the message is still written complete, and the encoder
             // only traces. BrumeToDCC's decode returns false for such a document.
             RelaylinkBrumeToDCCMessage::encode(d, {}, {}, TargetScene::New, "f",
                                                ObjectAction::Update, UpVectorType::z, "/v");
         },
         "<RelaylinkBrumeSendToDCC Version=\"1.1\" TargetScene=\"New\" FbxFilePath=\"f\" "
         "ObjectAction=\"Update\" UpVector=\"z\" VantrelScenePath=\"/v\"><ParticleCaches/>"
         "<GeometryCaches/></RelaylinkBrumeSendToDCC>",
         {"No cache objects.\n"}},
    };
    fwtest::RelaylinkTraceCapture trace(kCategories);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        trace.clear();
        Document document;
        row.encode(document.id());
        // Compared without indentation as one exact string, so the order of the attributes and the
        // self-closing form of empty elements are part of the check.
        EXPECT_EQ(document.text(), row.text);
        EXPECT_EQ(trace.lines(), row.trace);
        EXPECT_TRUE(document.atDocumentLevel());
    }
}

// Every kind read back from the text of what it wrote, through a parse as a peer does it.
TEST(RelaylinkMessages, EveryKindRoundTripsThroughItsText) {
    // Writes with indentation, so the decoders must also cope with white space between elements.
    // The parsed document is a temporary that lives until the end of the statement using it, long
    // enough for one decode call; the busy-state block holds on to it because it makes two calls.
    auto reparse = [](const Document& written) {
        EXPECT_TRUE(written.atDocumentLevel());
        return std::make_unique<Document>(written.text(true));
    };
    // Shared by all the blocks. The first expects Current and Add, the opposite of these start
    // values, and the next two again write values that differ from what was left behind wherever
    // they check them, so a decoder that assigns nothing is noticed.
    TargetScene t = TargetScene::New;
    ObjectAction a = ObjectAction::Update;
    std::string f, s;
    // These two hold what is likely to be damaged on the way: non-ASCII letters, an ampersand,
    // angle brackets, backslashes and double quotes inside an attribute value.
    const char* path = "/Zürich/a & b/<m>.fbx";
    const char* scene = "C:\\Szenen\\\"x\"";
    {
        Document d;
        RelaylinkDCCToDCCMessage::encode(d.id(), TargetScene::Current, path, ObjectAction::Add,
                                         scene);
        ASSERT_TRUE(RelaylinkDCCToDCCMessage::decode(reparse(d)->id(), t, f, a, s));
        EXPECT_EQ(t, TargetScene::Current);
        EXPECT_EQ(f, path);
        EXPECT_EQ(a, ObjectAction::Add);
        EXPECT_EQ(s, scene);
    }
    {
        Document d;
        RelaylinkDCCToPacetorMessage::encode(d.id(), TargetScene::New, "p1", ObjectAction::Add,
                                             "s1");
        ASSERT_TRUE(RelaylinkDCCToPacetorMessage::decode(reparse(d)->id(), t, f, a, s));
        EXPECT_EQ(t, TargetScene::New);
        EXPECT_EQ(f + s, "p1s1");
    }
    {
        Document d;
        RelaylinkPacetorToDCCMessage::encode(d.id(), TargetScene::Current, "p2",
                                             ObjectAction::Update, "s2");
        ASSERT_TRUE(RelaylinkPacetorToDCCMessage::decode(reparse(d)->id(), t, f, a, s));
        EXPECT_EQ(t, TargetScene::Current);
        EXPECT_EQ(a, ObjectAction::Update);
        EXPECT_EQ(f + s, "p2s2");
    }
    {
        Document d;
        RelaylinkDCCToGlazeworthMessage::encode(d.id(), TargetScene::New, "g1", ObjectAction::Add,
                                                "s3");
        ASSERT_TRUE(RelaylinkDCCToGlazeworthMessage::decode(reparse(d)->id(), t, f, a, s));
        EXPECT_EQ(f + s, "g1s3");
    }
    for (AspectsToUpdate aspects :
         {AspectsToUpdate::Textures, AspectsToUpdate::Meshes, AspectsToUpdate::MeshesAndTextures}) {
        Document d;
        RelaylinkGlazeworthToDCCMessage::encode(d.id(), TargetScene::Current, "g2",
                                                ObjectAction::Add, aspects, "s4");
        // Outside the table, so that none of the three expected values can already be there.
        AspectsToUpdate read = static_cast<AspectsToUpdate>(5);
        ASSERT_TRUE(RelaylinkGlazeworthToDCCMessage::decode(reparse(d)->id(), t, f, a, read, s));
        EXPECT_EQ(read, aspects);
        EXPECT_EQ(f + s, "g2s4");
    }
    for (bool busy : {true, false}) {
        Document d;
        RelaylinkBusyStateMessage::encode(d.id(), busy);
        bool read = !busy;
        auto again = reparse(d);
        EXPECT_TRUE(RelaylinkBusyStateMessage::matches(again->id()));
        ASSERT_TRUE(RelaylinkBusyStateMessage::decode(again->id(), read));
        EXPECT_EQ(read, busy);
    }
    {
        Document d;
        // The empty name in the middle must keep its place; dropping it would shift the list from
        // three entries to two.
        const std::vector<std::string> names = {"Haus 1", "", "Straße <2>"};
        RelaylinkDCCToBrumeMessage::encode(d.id(), TargetScene::Current, path, names,
                                           ObjectAction::Add, "cam", "c_#.bgeo", "/caches", scene);
        // The leftover entry must be replaced: appending would give four names instead of three.
        std::vector<std::string> read = {"x"};
        std::string camera, pattern, dir;
        ASSERT_TRUE(RelaylinkDCCToBrumeMessage::decode(reparse(d)->id(), t, f, read, a, camera,
                                                       pattern, dir, s));
        EXPECT_EQ(read, names);
        EXPECT_EQ(camera + "|" + pattern + "|" + dir + "|" + f + "|" + s,
                  std::string("cam|c_#.bgeo|/caches|") + path + "|" + scene);
    }
    {
        Document d;
        // One particle for each known shape, so the index doubles as the shape value.
        std::vector<Particle> particles(ShapeTypeCount());
        for (size_t i = 0; i < particles.size(); ++i) {
            Particle& p = particles[i];
            p.name = "p" + std::to_string(i);
            p.shape = static_cast<ShapeType>(i);
            p.path = "/p/" + std::to_string(i);
            // The numbers are chosen to break a lossy format. 1.0 / 3.0 does not survive six
            // digits, 0.1 times the index is mostly not exact in binary, and 1e300 and 1e-300 need
            // an exponent. The negative zero is compared with ==, which treats it as equal to 0.0,
            // so its sign is not checked.
            p.tx = 0.1 * static_cast<double>(i);
            p.ty = -1e300;
            p.tz = 1.0 / 3.0;
            p.rx = 123456.789;
            p.ry = -0.0;
            p.rz = 1e-300;
            p.sx = 1;
            p.sy = 2.5;
            p.sz = static_cast<double>(i) + 0.25;
        }
        const std::vector<Geometry> geometries = {{"g1", "/g/1"}, {"g2", "/g/2"}};
        RelaylinkBrumeToDCCMessage::encode(d.id(), particles, geometries, TargetScene::Current,
                                           path, ObjectAction::Add, UpVectorType::z, scene);
        std::vector<Particle> readParticles;
        std::vector<Geometry> readGeometries;
        UpVectorType up = UpVectorType::y;
        ASSERT_TRUE(RelaylinkBrumeToDCCMessage::decode(reparse(d)->id(), readParticles,
                                                       readGeometries, t, f, a, up, s));
        // Fatal on purpose, because the loop below indexes the read particles by the written
        // count.
        ASSERT_EQ(readParticles.size(), particles.size());
        for (size_t i = 0; i < particles.size(); ++i) {
            const Particle& x = particles[i];
            const Particle& y = readParticles[i];
            EXPECT_EQ(y.name + y.path, x.name + x.path);
            EXPECT_EQ(y.shape, x.shape);
            // Put into arrays in the same order so that one loop can compare all nine. The
            // comparison is exact, without a tolerance: the text must carry enough digits to
            // restore each double.
            const double xs[] = {x.tx, x.ty, x.tz, x.rx, x.ry, x.rz, x.sx, x.sy, x.sz};
            const double ys[] = {y.tx, y.ty, y.tz, y.rx, y.ry, y.rz, y.sx, y.sy, y.sz};
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(ys[k], xs[k]) << "number " << k << " of cache " << i;
        }
        ASSERT_EQ(readGeometries.size(), 2u);
        EXPECT_EQ(readGeometries[1].name + readGeometries[1].path, "g2/g/2");
        EXPECT_EQ(up, UpVectorType::z);
        EXPECT_EQ(f, path);
        EXPECT_EQ(s, scene);
    }
}

// Numbers keep their decimal point whatever the process's locale, and read back the same.
TEST(RelaylinkMessages, NumbersIgnoreTheLocale) {
    // Declared first so that it is in place for both the encoding and the decoding below.
    svtest::DecimalCommaLocale comma;
    // A machine without such a locale fails the test instead of skipping it, since the checks
    // would prove nothing under a decimal point.
    ASSERT_TRUE(comma.ok()) << "no locale with a decimal comma";
    Particle p;
    p.name = "p";
    // Both values are exact in binary, so their text is short and predictable. The second also has
    // a thousands digit, where a locale could insert a grouping mark.
    p.tx = 0.5;
    p.sz = -1234.25;
    Document d;
    RelaylinkBrumeToDCCMessage::encode(d.id(), {p}, {}, TargetScene::New, "f", ObjectAction::Add,
                                       UpVectorType::y, "s");
    const std::string text = d.text();
    EXPECT_NE(text.find("Tx=\"0.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("Sz=\"-1234.25\""), std::string::npos) << text;
    // Reading is checked from fixed text, not from the encoder's output, so that a comma on both
    // sides could not cancel out. "2.75" must be read in full and not stop at 2 because the locale
    // expects a comma; "2,5" must give 0 and neither 2.5 nor 2.
    Document read("<RelaylinkBrumeSendToDCC Version=\"1.1\"><ParticleCaches><Cache><T Tx=\"2.75\" "
                  "Ty=\"2,5\"/></Cache></ParticleCaches></RelaylinkBrumeSendToDCC>");
    std::vector<Particle> particles;
    std::vector<Geometry> geometries;
    TargetScene t;
    ObjectAction a;
    UpVectorType u;
    std::string f, s;
    ASSERT_TRUE(
        RelaylinkBrumeToDCCMessage::decode(read.id(), particles, geometries, t, f, a, u, s));
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].tx, 2.75);
    EXPECT_EQ(particles[0].ty, 0.0); // not a number in the hub's form
}

// Every document the encoders write, over every enumeration value (values outside the tables
// included) and empty and filled lists, passes our schema of the message set.
TEST(RelaylinkMessages, EncodedDocumentsPassTheSchema) {
    svtest::TempDir dir("relaylink-xsd");
    std::vector<std::string> files;
    // Stores a document as m0.xml, m1.xml and so on, and indents every other one, beginning with
    // the first, so the schema sees both layouts. A failed write ends this lambda but not the
    // test.
    auto keep = [&](const Document& d) {
        const std::string name = dir.sub("m" + std::to_string(files.size()) + ".xml");
        ASSERT_TRUE(svtest::WriteText(name, d.text(files.size() % 2 == 0)));
        files.push_back(name);
    };
    // In each of these arrays the last value lies outside the table, and scenes has two such
    // values. With four scenes, three actions and eight documents per pair (four plain kinds and
    // four aspects), the loops write 96 files.
    const int scenes[] = {0, 1, 7, -1};
    const int actions[] = {0, 1, 7};
    const int aspects[] = {0, 1, 2, 7};
    for (int ts : scenes) {
        for (int oa : actions) {
            const auto t = static_cast<TargetScene>(ts);
            const auto a = static_cast<ObjectAction>(oa);
            Document d1, d2, d3, d4;
            RelaylinkDCCToDCCMessage::encode(d1.id(), t, "/a & <b>.fbx", a, "???");
            RelaylinkDCCToPacetorMessage::encode(d2.id(), t, "f", a, "s");
            RelaylinkPacetorToDCCMessage::encode(d3.id(), t, "f", a, "s");
            RelaylinkDCCToGlazeworthMessage::encode(d4.id(), t, "f", a, "s");
            keep(d1);
            keep(d2);
            keep(d3);
            keep(d4);
            for (int as : aspects) {
                Document d;
                RelaylinkGlazeworthToDCCMessage::encode(d.id(), t, "f", a,
                                                        static_cast<AspectsToUpdate>(as), "s");
                keep(d);
            }
        }
    }
    for (bool busy : {true, false}) {
        Document d;
        RelaylinkBusyStateMessage::encode(d.id(), busy);
        keep(d);
    }
    // The filled list includes an empty name, which the schema has to allow because the encoder
    // writes it as it is.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{}, std::vector<std::string>{"a", "", "Straße <2>"}}) {
        Document d;
        RelaylinkDCCToBrumeMessage::encode(d.id(), TargetScene::New, "f", names, ObjectAction::Add,
                                           "c", "p", "d", "s");
        keep(d);
    }
    std::vector<Particle> particles;
    // Runs from one below the first shape to one above the last, twelve particles in all. The two
    // outer ones must still be written with a shape name that the schema knows.
    for (int shape = -1; shape <= 10; ++shape) {
        Particle p;
        p.name = "p" + std::to_string(shape);
        p.shape = static_cast<ShapeType>(shape);
        p.tx = -1e300;
        p.ry = 0.1;
        p.sz = 1e-300;
        particles.push_back(p);
    }
    const std::vector<Geometry> geometries = {{"g", "/g"}, {"", ""}};
    // 0 is y and 1 is z; 2 is outside the table and must fall back to a valid name.
    for (int up : {0, 1, 2}) {
        // Uses the counter's two low bits as switches: bit 0 adds the particles, bit 1 the
        // geometries. So 0 writes both lists empty, 2 only the geometries and 3 both.
        for (int lists = 0; lists < 4; ++lists) {
            Document d;
            RelaylinkBrumeToDCCMessage::encode(
                d.id(), lists & 1 ? particles : std::vector<Particle>{},
                lists & 2 ? geometries : std::vector<Geometry>{}, TargetScene::Current, "f",
                ObjectAction::Update, static_cast<UpVectorType>(up), "v");
            keep(d);
        }
    }
    std::vector<std::string> args = {"xmllint", "--noout", "--schema",
                                     std::string(SV_TEST_DATA_DIR) +
                                         "/relaylink/RelaylinkMessages.xsd"};
    // All the files go to a single xmllint run, which saves starting a process for each of the 112
    // documents.
    args.insert(args.end(), files.begin(), files.end());
    // The first run is quiet to keep a passing test's output short. On failure the same command
    // runs again with stderr shown, so that xmllint's message names the document and the reason.
    if (svtest::RunProcess(args, svtest::ProcessOptions().QuietStderr()).exitCode != 0) {
        const svtest::ProcessResult run = svtest::RunProcess(args);
        EXPECT_EQ(run.exitCode, 0) << "xmllint refused a document (its message is on stderr)";
    }

    // The schema itself refuses what the encoders must never write.
    const char* const wrong[] = {
        "<RelaylinkDCCSend Version=\"1.1\" TargetScene=\"New\" FbxFilePath=\"\" "
        "ObjectAction=\"Add\" DCCSenePath=\"\"/>",
        "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"current\" FbxFilePath=\"\" "
        "ObjectAction=\"Add\" DCCSenePath=\"\"/>",
        "<RelaylinkBrumeSendToDCC Version=\"1.1\" TargetScene=\"New\" FbxFilePath=\"\" "
        "ObjectAction=\"Add\" UpVector=\"y\" VantrelScenePath=\"\"><ParticleCaches><Cache "
        "Name=\"\" Shape=\"Point\" Path=\"\"><LocalTransform Tx=\"0,5\" Ty=\"0\" Tz=\"0\" "
        "Rx=\"0\" Ry=\"0\" Rz=\"0\" Sx=\"0\" Sy=\"0\" Sz=\"0\"/></Cache></ParticleCaches>"
        "<GeometryCaches/></RelaylinkBrumeSendToDCC>",
    };
    // A schema that accepted everything would make the check above worthless. Each text has a
    // single fault: a wrong version, a lower-case "current" and a decimal comma in Tx. The second
    // is stricter than the decoders, which read "current" as New without complaint.
    for (const char* text : wrong) {
        const std::string name = dir.sub("wrong.xml");
        ASSERT_TRUE(svtest::WriteText(name, text));
        const svtest::ProcessResult refused = svtest::RunProcess(
            {"xmllint", "--noout", "--schema",
             std::string(SV_TEST_DATA_DIR) + "/relaylink/RelaylinkMessages.xsd", name},
            svtest::ProcessOptions().QuietStderr());
        // A nonzero exit counts as a refusal. It means something because the run above has to exit
        // with 0 using the same program and schema.
        EXPECT_NE(refused.exitCode, 0) << text;
    }
}

} // namespace relaylink_messages_test
