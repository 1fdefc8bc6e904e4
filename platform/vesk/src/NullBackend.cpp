// The back end of the null device: no GL, every operation recorded as the GL
// back end records it, reads answer zeros.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

namespace {

// Hands out names for all kinds of object from one counter and turns commands into trace lines.
// Only targets have their description kept, because reading and copying must know size, depth flag
// and sample count. Buffer and texture contents are ignored.
class NullBackend : public Backend {
public:
    // The trace is the output of this back end, so it is on from the start. Where a line has to be
    // assembled, the flag is tested first to spare the string work when tracing is off.
    NullBackend() { tracing = true; }
    bool IsNull() const override { return true; }
    // The capabilities are fixed values, so results do not depend on the machine. It cannot fail
    // and leaves the message string alone.
    bool Init(std::wstring*, DeviceCaps* caps) override {
        caps->Renderer = L"null";
        caps->MaxRenderTargets = 8;
        caps->S3TC = true;
        caps->MultiSampleModes = {{1, 0}, {4, 0}};
        caps->DedicatedVideoMemory = -1;
        return true;
    }
    void MakeCurrent(bool) override {}
    int64_t LiveObjects() const override { return m_live; }

    uint32_t CreateBuffer(const void*, std::size_t bytes) override {
        if (tracing)
            Record("CreateBuffer " + std::to_string(bytes));
        return New();
    }
    void UpdateBuffer(uint32_t, const void*, std::size_t bytes) override {
        if (tracing)
            Record("UpdateBuffer " + std::to_string(bytes));
    }
    uint32_t CreateTexture(const TextureDesc& d, const uint8_t*) override {
        if (tracing)
            Record("CreateTexture " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                   " f" + std::to_string(d.format) + " l" + std::to_string(d.levels) + " x" +
                   std::to_string(d.faces));
        return New();
    }
    void UpdateTexture(uint32_t, const TextureDesc& d, const uint8_t*) override {
        if (tracing)
            Record("UpdateTexture " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                   " f" + std::to_string(d.format) + " l" + std::to_string(d.levels) + " x" +
                   std::to_string(d.faces));
    }
    // The description is stored under the new name so that ReadTarget, ReadTargetInto and
    // CopyTarget can find it until Delete removes it.
    uint32_t CreateTarget(const TargetDesc& d) override {
        if (tracing)
            Record("CreateTarget " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                   " f" + std::to_string(d.format) + " s" + std::to_string(d.samples) +
                   (d.depth ? " depth" : " color"));
        uint32_t n = New();
        m_targets[n] = d;
        return n;
    }
    uint32_t CreateQuery() override {
        if (tracing)
            Record("CreateQuery");
        return New();
    }
    // Name zero is recorded but changes nothing. The kind is not needed for the erase: names are
    // unique across kinds, so a buffer's name never matches a target. Each name must be deleted
    // once only, as every call with a nonzero name lowers the live count.
    void Delete(int kind, uint32_t name) override {
        if (tracing)
            Record("Delete " + std::to_string(kind));
        if (!name)
            return;
        m_targets.erase(name);
        --m_live;
    }
    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override { Record("EndFrame"); }
    // The result tells whether at least one slot holds a target. Empty slots keep their place in
    // the line: colours 5 and 0 without depth are recorded as "BindTargets c - -" and give true.
    bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) override {
        std::string line = "BindTargets";
        bool any = depth != 0;
        for (uint32_t c : colors) {
            line += c ? " c" : " -";
            any = any || c;
        }
        line += depth ? " d" : " -";
        if (tracing)
            Record(line);
        return any;
    }
    void Clear(uint32_t flags, const float*, float, uint32_t) override {
        if (tracing)
            Record("Clear " + std::to_string(flags));
    }
    // Answers with zeros at four bytes per pixel whatever the target's format: 100 by 50 gives
    // pitch 400 and 20000 bytes. An unknown name fails and leaves both outputs unchanged.
    bool ReadTarget(uint32_t target, std::vector<uint8_t>* out, unsigned* pitch) override {
        if (tracing)
            Record("ReadTarget");
        auto it = m_targets.find(target);
        if (it == m_targets.end())
            return false;
        *pitch = it->second.width * 4;
        out->assign(std::size_t(*pitch) * it->second.height, 0);
        return true;
    }
    // Fills the caller's memory instead of a vector. It records the same line as ReadTarget, so
    // the trace does not tell the two apart.
    bool ReadTargetInto(uint32_t target, uint8_t* out, std::size_t bytes, unsigned pitch) override {
        if (tracing)
            Record("ReadTarget");
        auto it = m_targets.find(target);
        if (it == m_targets.end())
            return false;
        const std::size_t row = std::size_t(it->second.width) * 4;
        const std::size_t height = it->second.height;
        // The last row needs only its pixels, not the whole pitch: width 10, height 3 and pitch 64
        // need 2 * 64 + 40 = 168 bytes. Testing height first keeps height - 1 from wrapping.
        if (pitch % 4 || pitch < row || (height && pitch * (height - 1) + row > bytes))
            return false;
        // Bytes between the end of a row and the next pitch step are not touched.
        for (std::size_t y = 0; y < height; ++y)
            std::memset(out + y * pitch, 0, row);
        return true;
    }
    bool CopyTarget(uint32_t dst, uint32_t src) override {
        if (tracing)
            Record("CopyTarget");
        auto s = m_targets.find(src), d = m_targets.find(dst);
        // Both names must be known targets, and depth can be copied only to depth, colour only to
        // colour.
        if (s == m_targets.end() || d == m_targets.end() || s->second.depth != d->second.depth)
            return false;
        // A multisampled destination needs a source with the same sample count, while a
        // single-sampled one takes any: 4 to 1 and 4 to 4 succeed, 1 to 4 fails.
        return !(d->second.samples > 1 && s->second.samples != d->second.samples);
    }
    void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) override {
        // The last three values are joined without spaces: with test and write both 1 and func 3,
        // the line ends in "113".
        if (tracing)
            Record("SetStates " + std::to_string(r.fill) + " " + std::to_string(r.cull) + " " +
                   std::to_string(blend) + " " + std::to_string(d.test) + std::to_string(d.write) +
                   std::to_string(d.func));
    }
    bool Draw(const DrawCall& c) override {
        bool textured = false;
        // The list of textures may be null; one nonzero name in it is enough to mark the draw as
        // textured.
        if (c.textures)
            for (const auto& t : *c.textures)
                textured = textured || t.name != 0;
        if (tracing)
            Record("Draw " + std::to_string(int(c.prim)) + " " + std::to_string(c.first) + " " +
                   std::to_string(c.count) + " " + std::to_string(c.instanceCount) +
                   (c.indexBuffer ? " indexed" : "") + (textured ? " textured" : ""));
        // A draw without a vertex format or a program is still recorded but reported as failed.
        return c.vertices.format != nullptr && c.program != 0;
    }

    // Without a compiler the program is read from its declarations: every
    // uniform the effect's code declares, the layer's built-ins, and the
    // inputs its code names (the preprocessor is not run).
    bool CompileProgram(const ProgramSource& src, ProgramInfo* info, std::string*) override {
        if (tracing)
            Record("CompileProgram");
        info->program = New();
        int unit = 0;
        // Both stages are joined so that a uniform declared in each gets a single entry. The line
        // break keeps the last word of one from merging with the first word of the other.
        ReadUniforms(src.vertex + "\n" + src.fragment, info, &unit);
        ReadInputs(src.declarations, info);
        return true;
    }
    void BeginQuery(uint32_t) override { Record("BeginQuery"); }
    void EndQuery(uint32_t) override { Record("EndQuery"); }
    // The answer is ready at once, with zero samples, so the wait flag makes no difference.
    bool QueryResult(uint32_t, uint64_t* samples, bool) override {
        if (tracing)
            Record("QueryResult");
        *samples = 0;
        return true;
    }

private:
    static UniformType TypeOf(const std::string& t) {
        static const std::pair<const char*, UniformType> types[] = {
            {"float", uFloat},
            {"vec2", uVec2},
            {"vec3", uVec3},
            {"vec4", uVec4},
            {"mat4", uMat4},
            {"int", uInt},
            {"uint", uUInt},
            {"bool", uBool},
            {"sampler2D", uSampler2D},
            {"samplerCube", uSamplerCube},
            {"sampler2DShadow", uSampler2DShadow},
            {"sampler3D", uSampler3D},
            {"sampler1D", uSampler1D}};
        // Names are compared whole, so "sampler2DShadow" is not taken for "sampler2D". Unlisted
        // types give uOther, which makes ReadUniforms skip the declaration.
        for (const auto& p : types)
            if (t == p.first)
                return p.second;
        return uOther;
    }

    static bool IdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // Skips white space, then returns the identifier at that point and leaves *i just behind it,
    // so repeated calls walk through a declaration. If another character comes first, the result
    // is empty.
    static std::string Word(const std::string& t, size_t* i) {
        while (*i < t.size() && std::isspace(static_cast<unsigned char>(t[*i])))
            ++*i;
        size_t b = *i;
        while (*i < t.size() && IdChar(t[*i]))
            ++*i;
        return t.substr(b, *i - b);
    }

    // Declarations "uniform type name [n] = initial;".
    static void ReadUniforms(const std::string& text, ProgramInfo* info, int* unit) {
        std::set<std::string> seen;
        for (size_t at = text.find("uniform"); at != std::string::npos;
             at = text.find("uniform", at + 7)) {
            // Rejects the seven letters inside a longer identifier, such as "uniforms" or
            // "my_uniform".
            if ((at > 0 && IdChar(text[at - 1])) || (at + 7 < text.size() && IdChar(text[at + 7])))
                continue;
            size_t i = at + 7;
            ProgramUniform u;
            u.type = TypeOf(Word(text, &i));
            u.name = Word(text, &i);
            size_t end = text.find(';', i);
            // The insert comes last in the chain, so a rejected declaration does not reserve its
            // name. Of several valid declarations with one name, the first is kept.
            if (u.type == uOther || u.name.empty() || end == std::string::npos ||
                !seen.insert(u.name).second)
                continue;
            std::string rest = text.substr(i, end - i);
            size_t eq = rest.find('=');
            // A bracket counts only before the equals sign, since later ones belong to the initial
            // value. With neither present both searches give npos, npos < npos is false and the
            // count is 1. An array gets 32 whatever size is written.
            u.count = rest.find('[') < eq ? 32 : 1;
            // The location is the index of the entry in the list, so nothing may skip the
            // push_back below from here on.
            u.location = int(info->uniforms.size());
            if (IsSamplerType(u.type)) {
                // Samplers take consecutive units in the order of their declarations, counted
                // apart from the locations.
                u.unit = (*unit)++;
            } else {
                // This is set even without an equals sign; initial then keeps the value a fresh
                // ProgramUniform has.
                u.hasInitial = true;
                if (eq != std::string::npos)
                    ParseInitial(rest.substr(eq + 1), u.type, u.initial);
            }
            info->uniforms.push_back(u);
        }
    }

    // Numbers of a literal such as "0.5", "true" or "vec3(1.0, 0.0, 0.0)".
    static void ParseInitial(const std::string& text, UniformType type, uint32_t* out) {
        // Each number fills one 32-bit word of out, and reading stops when the type has all its
        // words, so surplus numbers are ignored.
        const unsigned n = UniformWords(type);
        unsigned k = 0;
        for (size_t i = 0; i < text.size() && k < n;) {
            char c = text[i];
            bool start =
                std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
            if (text.compare(i, 4, "true") == 0 || text.compare(i, 5, "false") == 0) {
                bool v = text[i] == 't';
                out[k++] = v ? 1u : 0u;
                // For the float types the word must hold the bit pattern of 1.0 or 0.0, not the
                // integer 1 or 0.
                if (type != uInt && type != uUInt && type != uBool) {
                    float f = v ? 1.0f : 0.0f;
                    std::memcpy(&out[k - 1], &f, 4);
                }
                i += v ? 4 : 5;
            } else if (start && (i == 0 || !IdChar(text[i - 1]))) {
                // A digit that follows an identifier character does not get here, so the 3 in
                // "vec3(1.0, 0.5, 0.0)" is passed over and the words become 1.0, 0.5 and 0.0.
                char* stop = nullptr;
                const double v = std::strtod(text.c_str() + i, &stop);
                const size_t used = size_t(stop - (text.c_str() + i));
                // A lone sign or dot starts like a number but yields none; stepping over it keeps
                // the loop from standing still.
                if (used == 0) {
                    ++i;
                    continue;
                }
                if (type == uInt || type == uUInt || type == uBool) {
                    // The detour through int32_t lets negative numbers keep their two's complement
                    // bits, so -1 is stored as 0xFFFFFFFF. Converting a negative double straight
                    // to unsigned is undefined.
                    out[k++] = uint32_t(int32_t(v));
                } else {
                    float f = float(v);
                    std::memcpy(&out[k++], &f, 4);
                }
                i += used;
            } else {
                ++i;
            }
        }
        // A single number fills a vector (or the diagonal of a matrix), as the
        // constructors do.
        if (k == 1 && type == uMat4) {
            // In 16 words the diagonal is at 0, 5, 10 and 15, the multiples of 5: "mat4(2.0)" puts
            // 2.0 there and zero elsewhere.
            for (unsigned j = 1; j < 16; ++j)
                out[j] = j % 5 == 0 ? out[0] : 0u;
        } else if (k == 1) {
            // "vec3(0.5)" thus gives 0.5 in all three words; for scalars n is 1 and nothing is
            // copied.
            for (unsigned j = 1; j < n; ++j)
                out[j] = out[0];
        }
    }

    static void ReadInputs(const std::string& code, ProgramInfo* info) {
        static const std::pair<const char*, int> inputs[] = {
            {"sv_Position", kLocPosition},   {"sv_WorldPosition", kLocPosition},
            {"sv_Normal", kLocNormal},       {"sv_WorldNormal", kLocNormal},
            {"sv_Color", kLocColor},         {"sv_Tangent", kLocTangent},
            {"sv_Bitangent", kLocBitangent}, {"sv_VertexObjectID", kLocObjectID}};
        // Two names can share a location, such as sv_Position and sv_WorldPosition, so a location
        // already listed is not added again.
        for (const auto& p : inputs)
            if (code.find(p.first) != std::string::npos &&
                std::find(info->attributes.begin(), info->attributes.end(), p.second) ==
                    info->attributes.end())
                info->attributes.push_back(p.second);
        // Each set has a location of its own, counted up from kLocTexCoord0, so no check for
        // duplicates is needed here.
        for (int k = 0; k < kTexCoordSets; ++k)
            if (code.find("sv_TexCoord" + std::to_string(k)) != std::string::npos)
                info->attributes.push_back(kLocTexCoord0 + k);
    }

    // Counting up before returning makes 1 the first name and leaves 0 to mean no object, as
    // Delete, BindTargets and Draw take it. Names are not reused after a delete.
    uint32_t New() {
        ++m_live;
        return ++m_next;
    }
    uint32_t m_next = 0;
    int64_t m_live = 0;
    // Descriptions of the living targets by name; a name missing here makes reads and copies fail.
    std::unordered_map<uint32_t, TargetDesc> m_targets;
};

} // namespace

std::unique_ptr<Backend> CreateNullBackend() {
    return std::make_unique<NullBackend>();
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
