// Effect files: compilation per macro set and its cache, reflected parameters
// and their initial values, typed writes, techniques, vertex formats and the
// errors of broken files; on the GL device and on the null device.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "GLFixture.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/StockEffects.h"
#include "svtest/TempDir.h"

namespace effects_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

// Collects warnings while it lives.
class WarningLog : public Vesk::Objects::IErrorHandler {
public:
    // The handler is registered for the whole library rather than per device, and the destructor
    // puts back nullptr instead of the handler set before. Keep one log alive at a time: when an
    // inner one ends, an outer one stops collecting as well.
    WarningLog() { Vesk::Objects::ObjModel::ErrorHandler(this); }
    ~WarningLog() override { Vesk::Objects::ObjModel::ErrorHandler(nullptr); }
    // Keeps the message and its first detail in one line joined by " | ", so that one search can
    // cover both, as with "does not exist | Nowhere". The first and last arguments are dropped.
    void Report(const std::wstring&, const std::wstring& message, const std::wstring& d1,
                const std::wstring&) override {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(message + L" | " + d1);
    }
    // Looks for the part anywhere in each line collected so far. Lines are not removed after a
    // match, so an earlier warning still counts in later checks.
    bool Has(const std::wstring& part) const {
        std::lock_guard<std::mutex> g(lock);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::wstring& l) { return l.find(part) != l.npos; });
    }
    // Mutable because Has is const and still has to take the lock that Report holds while it
    // appends.
    mutable std::mutex lock;
    std::vector<std::wstring> lines;
};

const char* kTinted = R"(// A test effect: a tint and a gain.
technique Main
pass P0 vertex=VS fragment=PS
technique T_HBlur
pass P0 vertex=VS fragment=PS
pass P1 vertex=VS fragment=Twice
sampler TintSampler TintMap
glsl
uniform vec3 Tint = vec3(0.25, 0.5, 0.75);
uniform float Gain = 2.0;
uniform int Mode;
uniform mat4 Placement = mat4(1.0);
uniform sampler2D TintMap;
SV_VARYING vec2 vUV;
SV_VARYING vec3 vN;
#ifdef SV_VERTEX_SHADER
void VS() {
    gl_Position = sv_ClipPosition(Placement * sv_WorldPosition());
    vUV = sv_TexCoord0;
    vN = sv_Normal;
}
#endif
#ifdef SV_FRAGMENT_SHADER
void PS() {
    vec3 c = Tint * Gain * texture(TintMap, vUV).rgb + vN * 1e-6;
#ifdef EXTRA
    c += vec3(float(Mode));
#endif
    sv_Target0 = vec4(c, 1.0);
}
void Twice() { PS(); }
#endif
)";

// Adds a directory for effect files to the GL fixture. Googletest builds a new fixture object for
// each test, so each test starts with its own TempDir.
class EffectsTest : public GLTest {
protected:
    // The base runs first, as this override replaces its SetUp. A fatal failure here makes
    // googletest skip the test body, so no test goes on to write files under an empty path.
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
    }
    // The stream is a temporary, closed and flushed at the end of its statement, so the text is on
    // disk before the path is returned. An existing file of that name is overwritten, which the
    // broken-files test uses to mend one.
    std::wstring Write(const std::string& name, const std::string& text) {
        std::ofstream(dir.sub(name)) << text;
        return dir.wsub(name);
    }
    svtest::TempDir dir{"vesk-effects"};
};

} // namespace

// Compile counts are compared with the count at the start, so compiles made earlier on this device
// do not matter. The counter goes up once per compiled pass, not once per request.
TEST_F(EffectsTest, EachMacroSetCompilesOnceAndIsCached) {
    const std::wstring file = Write("tinted.fx", kTinted);
    EffectCache& cache = dev->Caches().Effects();
    const unsigned before = cache.CompileCount();
    const ShaderMacro ab[] = {{"EXTRA", ""}, {"LEVEL", "3"}};
    const ShaderMacro ba[] = {{"LEVEL", "3"}, {"EXTRA", ""}};
    AutoPtr<IRenderEffect> first = AcquireEffect(dev, file, nullptr, ab, 2);
    ASSERT_TRUE(first) << Vesk::Objects::ToUtf8(cache.LastError());
    EXPECT_EQ(cache.CompileCount(), before + 1);
    // The same set in another order is the same request: nothing compiles.
    AutoPtr<IRenderEffect> again = AcquireEffect(dev, file, nullptr, ba, 2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.CompileCount(), before + 1);
    // Another set, another definition, another technique: one compile each.
    const ShaderMacro other[] = {{"LEVEL", "4"}, {"EXTRA", ""}};
    // The shader text never reads LEVEL, so 4 in place of 3 gives the same code. It still has to
    // give a separate effect, because the definitions themselves tell requests apart.
    AutoPtr<IRenderEffect> level4 = AcquireEffect(dev, file, nullptr, other, 2);
    AutoPtr<IRenderEffect> plain = AcquireEffect(dev, file, nullptr, nullptr, 0);
    const Intern blur(L"T_HBlur");
    AutoPtr<IRenderEffect> twoPass = AcquireEffect(dev, file, &blur, nullptr, 0);
    ASSERT_TRUE(level4 && plain && twoPass);
    EXPECT_NE(level4, first);
    EXPECT_NE(plain, first);
    // One pass each for the first request, level4 and plain, and two for T_HBlur: 1 + 1 + 1 + 2 =
    // 5 more than before.
    EXPECT_EQ(cache.CompileCount(), before + 1 + 1 + 1 + 2); // the blur technique has two passes
    ADrawContext ctx(dev);
    EXPECT_EQ(twoPass->GetPassCount(ctx), 2u);
    EXPECT_EQ(plain->GetPassCount(ctx), 1u);
    // The technique is part of what identifies a request: asking for T_HBlur again returns the
    // two-pass effect, not the one for Main, and the count stays at before + 5.
    EXPECT_EQ(AcquireEffect(dev, file, &blur, nullptr, 0), twoPass);
    EXPECT_EQ(cache.CompileCount(), before + 5);
}

TEST_F(EffectsTest, ParametersAreReflectedWithTheirInitialValues) {
    // The same expectations run on both devices, so the null device has to report the same
    // parameters, values and vertex format as the GL one.
    for (AutoPtr<AVirtualDevice> d : {AutoPtr<AVirtualDevice>(dev), Sys::CreateNullDevice()}) {
        SCOPED_TRACE(d->IsNull() ? "null device" : "GL device");
        // Mode is read only under EXTRA. Without the macro it would be an unused uniform, which a
        // GLSL compiler may drop from the active ones.
        const ShaderMacro extra[] = {{"EXTRA", ""}};
        AutoPtr<IRenderEffect> e =
            AcquireEffect(d.Get(), Write("p.fx", kTinted), nullptr, extra, 1);
        ASSERT_TRUE(e);
        AutoPtr<EffectInstance> inst(e->NewInstance());
        struct Case {
            const wchar_t* name;
            AParameter::EType type;
        };
        // TintMap and TintSampler are two parameters: the first comes from the sampler2D uniform,
        // the second from the file's sampler line, which ties it to that map.
        const Case cases[] = {
            {L"Tint", AParameter::float3Param},      {L"Gain", AParameter::floatParam},
            {L"Mode", AParameter::intParam},         {L"Placement", AParameter::matrixParam},
            {L"TintMap", AParameter::texture2Param}, {L"TintSampler", AParameter::samplerParam}};
        for (const auto& c : cases) {
            int i = inst->ParameterIndex(c.name);
            // A missing name gives a negative index. The check has to be fatal because the index
            // is cast to unsigned below, where -1 would become a huge number.
            ASSERT_GE(i, 0) << Vesk::Objects::ToUtf8(c.name);
            EXPECT_EQ(e->Parameters()->Parameter(unsigned(i))->Type(), c.type);
        }
        EXPECT_LT(inst->ParameterIndex(L"Missing"), 0);
        EXPECT_LT(inst->ParameterIndex(L"sv_World"), 0); // the layer's own are no parameters
        // Initial values come from the code; a uniform without one is zero.
        const ParameterValues& v = inst->Values();
        EXPECT_EQ(v.GetFloat3(inst->ParameterIndex(L"Tint")), vec3<float>(0.25f, 0.5f, 0.75f));
        EXPECT_FLOAT_EQ(v.GetFloat(inst->ParameterIndex(L"Gain")), 2.0f);
        EXPECT_EQ(v.GetInt(inst->ParameterIndex(L"Mode")), 0);
        // The code sets Placement to mat4(1.0), so the default-constructed matrix stands for the
        // identity here.
        EXPECT_EQ(v.GetMatrix(inst->ParameterIndex(L"Placement")), Vesk::mat4<float>());
        EXPECT_EQ(e->TextureCount(), 1u);
        // Textures have a numbering of their own, and TextureIndex leads from it back to the
        // parameter's index. Only TintMap counts as a texture; its sampler does not.
        EXPECT_EQ(e->TextureIndex(0), inst->ParameterIndex(L"TintMap"));
        // The vertex format follows the inputs the vertex stage reads.
        AutoPtr<AVertexFormat> f = e->RequiredVertexFormat(nullptr);
        ASSERT_TRUE(f);
        // Position comes from sv_WorldPosition(), the normal from vN and the texture coordinate
        // from vUV. No colour bit is expected, since VS reads no colour.
        EXPECT_EQ(f->FormatBits(), uint32_t(eBitPosition | eBitNormal | eBitTexCoord0));
    }
}

TEST_F(EffectsTest, TypedWritesWarnOnMissingNamesAndWrongTypes) {
    AutoPtr<IRenderEffect> e = AcquireEffect(dev, Write("w.fx", kTinted), nullptr, nullptr, 0);
    ASSERT_TRUE(e);
    AutoPtr<EffectInstance> inst(e->NewInstance());
    // Filling in the initial values does not count as a write, so a new instance starts clean.
    EXPECT_FALSE(inst->Values().IsDirty());
    // Created after the effect is acquired, so the check for an empty log below covers the writes
    // alone.
    WarningLog log;
    EXPECT_TRUE(inst->SetFloat(L"Gain", 0.5f));
    EXPECT_TRUE(inst->Values().IsDirty(inst->ParameterIndex(L"Gain")));
    EXPECT_FALSE(inst->Values().IsDirty(inst->ParameterIndex(L"Tint")));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(inst->SetFloat3(L"Gain", {1, 2, 3}));
    EXPECT_TRUE(log.Has(L"wrong type")) << "a float3 into a float";
    // A refused write leaves the value from the last good one, here 0.5.
    EXPECT_FLOAT_EQ(inst->Values().GetFloat(inst->ParameterIndex(L"Gain")), 0.5f);
    EXPECT_FALSE(inst->SetBool(L"Nowhere", true));
    EXPECT_TRUE(log.Has(L"does not exist | Nowhere"));
    EXPECT_FALSE(inst->SetFloat(L"TintMap", 1.0f));
    // Addressed by index instead of name; 99 is past the effect's parameters, so the write is
    // refused with a warning of its own.
    EXPECT_FALSE(inst->Values().AsInt(99, 1));
    EXPECT_TRUE(log.Has(L"out of range"));

    // A raster is wrapped in a texture instance; null clears it.
    AutoPtr<ASimpleTexture> t(new ASimpleTexture(2, 2, 1, eFormatRGBA8, 1));
    EXPECT_TRUE(inst->SetRaster(L"TintMap", t.Get()));
    // Texture(0) takes the texture number, not the parameter index; TintMap is the effect's only
    // texture.
    ASSERT_NE(inst->Texture(0), nullptr);
    EXPECT_EQ(inst->Texture(0)->Raster().Get(), t.Get());
    EXPECT_TRUE(inst->SetRaster(L"TintMap", nullptr));
    EXPECT_EQ(inst->Texture(0), nullptr);
    // The writes to Gain and TintMap came before this, so the check that follows shows that the
    // flags of all parameters are reset together.
    inst->Values().MarkClean();
    EXPECT_FALSE(inst->Values().IsDirty());
}

TEST_F(EffectsTest, RegisteredParametersKeepTypeInitialValueAndRange) {
    // Built directly instead of taken from the device's cache, so the instances made below are the
    // only ones this effect has numbered.
    AutoPtr<BasicMaterialEffect> e(new BasicMaterialEffect(dev));
    AParameterSet* ps = e->Parameters();
    AParameter* gloss = ps->Parameter(BasicMaterialEffect::GlossinessID);
    ASSERT_NE(gloss, nullptr);
    EXPECT_EQ(gloss->Name(), Intern(L"Glossiness"));
    EXPECT_TRUE(gloss->HasRange());
    EXPECT_FLOAT_EQ(gloss->Minimum(), 1);
    EXPECT_FLOAT_EQ(gloss->Maximum(), 128);
    AutoPtr<EffectInstance> inst(e->NewInstance());
    auto* bm = dynamic_cast<BasicMaterialEffectInstance*>(inst.Get());
    ASSERT_NE(bm, nullptr);
    EXPECT_FLOAT_EQ(bm->Glossiness(), 32);
    EXPECT_EQ(bm->AmbientColor(), vec3<float>(1, 1, 1));
    EXPECT_EQ(bm->EmissiveColor(), vec3<float>(0, 0, 0));
    // Out-of-range values are ignored; the emissive colour has no upper bound.
    bm->DiffuseColor({1.2f, 0, 0});
    // One component out of range refuses the whole colour: 1.2 is neither clamped to 1 nor
    // skipped, which would have given (1, 0, 0).
    EXPECT_EQ(bm->DiffuseColor(), vec3<float>(1, 1, 1));
    bm->EmissiveColor({2, 2, 2});
    EXPECT_EQ(bm->EmissiveColor(), vec3<float>(2, 2, 2));
    bm->Opacity(-0.1f);
    EXPECT_FLOAT_EQ(bm->Opacity(), 1);
    ADrawContext ctx(dev);
    // The refused -0.1 left the opacity at 1, which counts as opaque; 0.5 below is enough to make
    // the material transparent.
    EXPECT_FALSE(bm->IsTransparent(ctx));
    bm->Opacity(0.5f);
    EXPECT_TRUE(bm->IsTransparent(ctx));
    // Instances are numbered by the effect's counter; clones copy the values.
    AutoPtr<EffectInstance> second(e->NewInstance());
    // Both come from NewInstance with nothing created in between, so the numbers are consecutive.
    // The clone is made only afterwards and its number is not checked.
    EXPECT_EQ(second->Number(), inst->Number() + 1);
    AutoPtr<EffectInstance> copy(dynamic_cast<EffectInstance*>(bm->Clone()));
    auto* bmCopy = dynamic_cast<BasicMaterialEffectInstance*>(copy.Get());
    ASSERT_NE(bmCopy, nullptr);
    EXPECT_FLOAT_EQ(bmCopy->Opacity(), 0.5f);
    EXPECT_EQ(bmCopy->EmissiveColor(), vec3<float>(2, 2, 2));
    // The stock effects sit in the device's cache under their names.
    AutoPtr<IRenderEffect> stock = dev->Caches().Effects().AcquireStock(L"Stock_BasicMaterial");
    ASSERT_TRUE(stock);
    EXPECT_EQ(stock->EffectName(), Intern(L"Stock_BasicMaterial"));
    EXPECT_EQ(dev->Caches().Effects().AcquireStock(L"Stock_BasicMaterial"), stock);
    for (const wchar_t* n : {L"Stock_VertexColor", L"Stock_Solid", L"Stock_SolidT",
                             L"Stock_Layered", L"Stock_Default"})
        EXPECT_TRUE(dev->Caches().Effects().AcquireStock(n)) << Vesk::Objects::ToUtf8(n);
    EXPECT_FALSE(dev->Caches().Effects().AcquireStock(L"Stock_Nothing"));
}

TEST_F(EffectsTest, BrokenFilesGiveErrorsNamingFileAndLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string where; // expected "file:line" part
    };
    // Starts with "glsl\n", five characters, which the includer case further down cuts off with
    // substr(5) because it writes its own glsl line first.
    const std::string body = "glsl\n#ifdef SV_FRAGMENT_SHADER\nvoid PS() { sv_Target0 = vec4(1.0); "
                             "}\n#endif\n#ifdef SV_VERTEX_SHADER\nvoid VS() { gl_Position = "
                             "vec4(0.0); }\n#endif\n";
    const Case cases[] = {
        // A GLSL error on line 5 of the file.
        {"syntax.fx",
         "technique Main\npass P0 vertex=VS fragment=PS\nglsl\nvoid VS() {}\nvoid PS() { "
         "undeclared = 1; }\n",
         "syntax.fx:5:"},
        {"header.fx", "technique Main\npasses P0\n" + body, "header.fx:2: "},
        {"nopass.fx", "technique Main\nglsl\n", "nopass.fx: "},
        {"noglsl.fx", "technique Main\npass P0 vertex=VS fragment=PS\n", "noglsl.fx: "},
        {"include.fx",
         "technique Main\npass P0 vertex=VS fragment=PS\nglsl\n\n#include \"gone.fxh\"\n",
         "include.fx:5: "},
        {"entry.fx", "technique Main\npass P0 vertex=VS fragment=Missing\n" + body,
         "entry.fx (entry function of a pass)"},
    };
    WarningLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = Write(c.name, c.text);
        EXPECT_FALSE(AcquireEffect(dev, file, nullptr, nullptr, 0));
        // LastError belongs to the cache and not to a request, so it is read right after the
        // acquire that failed.
        const std::string error = Vesk::Objects::ToUtf8(dev->Caches().Effects().LastError());
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        EXPECT_TRUE(log.Has(L"does not compile"));
    }
    // An error inside an included file names that file.
    Write("bad.fxh", "\n\nfloat broken( {\n");
    const std::wstring includer =
        Write("includer.fx", "technique Main\npass P0 vertex=VS fragment=PS\nglsl\n#include "
                             "\"bad.fxh\"\n" +
                                 body.substr(5));
    EXPECT_FALSE(AcquireEffect(dev, includer, nullptr, nullptr, 0));
    EXPECT_NE(dev->Caches().Effects().LastError().find(L"bad.fxh:3:"), std::wstring::npos)
        << Vesk::Objects::ToUtf8(dev->Caches().Effects().LastError());
    // An unknown technique and a file nowhere to be found.
    const Intern nothing(L"Nothing");
    // The file itself is good and has the techniques Main and T_HBlur, so only the technique's
    // name can make this request fail.
    EXPECT_FALSE(AcquireEffect(dev, Write("ok.fx", kTinted), &nothing, nullptr, 0));
    EXPECT_NE(dev->Caches().Effects().LastError().find(L"no technique Nothing"),
              std::wstring::npos);
    EXPECT_FALSE(AcquireEffect(dev, L"NoSuchEffect.fx", nullptr, nullptr, 0));
    EXPECT_NE(dev->Caches().Effects().LastError().find(L"not found: NoSuchEffect.fx"),
              std::wstring::npos);
    // A failed request is not cached: once the file is mended it compiles.
    const std::wstring mended = Write("syntax.fx", kTinted);
    // Same path, technique and macros as the syntax.fx case that failed above, so a remembered
    // failure would show up here.
    EXPECT_TRUE(AcquireEffect(dev, mended, nullptr, nullptr, 0));
}

// Small hostile files are refused with an error that names the file, before any code is
// compiled: a header line of blanks GLSL knows, an include name that is no UTF-8 text, a chain
// of includes that includes the next file twice (65,536 includes of 16 small files) and a file
// of more lines than a source number can carry.
TEST_F(EffectsTest, HostileFilesAreRefusedNamingTheFile) {
    const std::string header = "technique Main\npass P0 vertex=VS fragment=PS\nglsl\n";
    // chain0 to chain14 each include the next file twice and chain15 ends the chain. The count
    // doubles at each step, so a full expansion would reach chain15 2^15 = 32,768 times. The limit
    // therefore has to stop the work while includes are being expanded, not afterwards.
    for (int i = 0; i < 16; ++i)
        Write("chain" + std::to_string(i) + ".fxh",
              i == 15 ? std::string("float f;\n")
                      : "#include \"chain" + std::to_string(i + 1) + ".fxh\"\n#include \"chain" +
                            std::to_string(i + 1) + ".fxh\"\n");
    std::string lines;
    // With the three header lines this makes more than 100,000 lines, past the 99,998 that the
    // error names.
    for (int i = 0; i < 100000; ++i)
        lines += "\n";
    struct Case {
        const char* name;
        std::string text;
        std::string error; // expected part of the error
    };
    // The first two files hold nothing but blanks, so no header line is ever recognised. In
    // latin1.fx the byte 0xE9 would open a three-byte UTF-8 sequence, but a full stop follows it,
    // so the name cannot be decoded.
    const Case cases[] = {
        {"formfeed.fx", "\f\n", "formfeed.fx: no glsl line starts the code"},
        {"blanks.fx", "\v\f \t\n", "blanks.fx: no glsl line starts the code"},
        {"latin1.fx", header + "#include \"caf\xe9.fxh\"\n",
         "latin1.fx:4: #include names a file that is not UTF-8 text"},
        {"chain.fx", header + "#include \"chain0.fxh\"\n",
         "more than 510 files are included in all"},
        {"long.fx", header + lines, "long.fx: more than 99998 lines in one file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = Write(c.name, c.text);
        EXPECT_FALSE(AcquireEffect(dev, file, nullptr, nullptr, 0));
        const std::string error = Vesk::Objects::ToUtf8(dev->Caches().Effects().LastError());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The other tests pass full paths; here a bare file name has to be resolved through the registered
// shader paths.
TEST_F(EffectsTest, BareNamesAreFoundInTheShaderPaths) {
    Write("found.fx", kTinted);
    Sys::FileHandler().AddShaderPath(dir.wpath());
    AutoPtr<IRenderEffect> e = AcquireEffect(dev, L"found.fx", nullptr, nullptr, 0);
    // The file handler is shared by the process, so the path is removed before the fatal check
    // below. A failed ASSERT returns at once and would leave the directory registered for later
    // tests.
    Sys::FileHandler().Clear();
    ASSERT_TRUE(e);
    // An effect read from a file is a ShaderEffect, and its path shows which file the bare name
    // led to.
    EXPECT_NE(dynamic_cast<ShaderEffect*>(e.Get())->FilePath().find(L"found.fx"),
              std::wstring::npos);
}

} // namespace effects_test
