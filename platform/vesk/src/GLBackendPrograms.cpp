#include "GLBackendPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Vesk {
namespace Devices {
namespace detail {

bool GLBackend::CompileProgram(const ProgramSource& src, ProgramInfo* info, std::string* log) {
    Flush();
    if (tracing)
        Record("CompileProgram");
    auto compile = [&](GLenum type, const std::string& text) -> GLuint {
        GLuint sh = glCreateShader(type);
        const char* p = text.c_str();
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            *log = InfoLog(sh, false);
            glDeleteShader(sh);
            return 0;
        }
        return sh;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, src.vertex);
    if (!vs)
        return false;
    GLuint fs = compile(GL_FRAGMENT_SHADER, src.fragment);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    glDetachShader(prog, vs);
    glDetachShader(prog, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        *log = InfoLog(prog, true);
        glDeleteProgram(prog);
        return false;
    }
    ++m_live;
    info->program = prog;
    Reflect(prog, info);
    return true;
}

void GLBackend::BeginQuery(uint32_t name) {
    Flush();
    if (tracing)
        Record("BeginQuery");
    glBeginQuery(GL_SAMPLES_PASSED, name);
}

void GLBackend::EndQuery(uint32_t) {
    Flush();
    if (tracing)
        Record("EndQuery");
    glEndQuery(GL_SAMPLES_PASSED);
}

bool GLBackend::QueryResult(uint32_t name, uint64_t* samples, bool wait) {
    Flush();
    if (tracing)
        Record("QueryResult");
    if (!wait) {
        GLuint avail = 0;
        glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &avail);
        if (!avail)
            return false;
    }
    GLuint64 v = 0;
    glGetQueryObjectui64v(name, GL_QUERY_RESULT, &v);
    *samples = v;
    return true;
}

std::string GLBackend::InfoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string text(std::size_t(std::max(length, 1)), '\0');
    if (program)
        glGetProgramInfoLog(object, GLsizei(text.size()), nullptr, &text[0]);
    else
        glGetShaderInfoLog(object, GLsizei(text.size()), nullptr, &text[0]);
    text.resize(std::strlen(text.c_str()));
    return text;
}

UniformType GLBackend::TypeOf(GLenum t) {
    switch (t) {
    case GL_FLOAT:
        return uFloat;
    case GL_FLOAT_VEC2:
        return uVec2;
    case GL_FLOAT_VEC3:
        return uVec3;
    case GL_FLOAT_VEC4:
        return uVec4;
    case GL_FLOAT_MAT4:
        return uMat4;
    case GL_INT:
        return uInt;
    case GL_UNSIGNED_INT:
        return uUInt;
    case GL_BOOL:
        return uBool;
    case GL_SAMPLER_2D:
        return uSampler2D;
    case GL_SAMPLER_CUBE:
        return uSamplerCube;
    case GL_SAMPLER_2D_SHADOW:
        return uSampler2DShadow;
    case GL_SAMPLER_3D:
        return uSampler3D;
    case GL_SAMPLER_1D:
        return uSampler1D;
    default:
        return uOther;
    }
}

void GLBackend::Reflect(GLuint prog, ProgramInfo* info) {
    GLint count = 0, maxLength = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(prog, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::vector<char> name(std::size_t(std::max(maxLength, 1)) + 1);
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                           name.data());
        ProgramUniform u;
        u.name.assign(name.data(), std::size_t(length));
        if (u.name.find('.') != std::string::npos)
            continue; // members of blocks and structures are not parameters
        u.location = glGetUniformLocation(prog, u.name.c_str());
        if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0)
            u.name.resize(u.name.size() - 3);
        u.type = TypeOf(type);
        u.count = size;
        if (u.location < 0 || u.type == uOther)
            continue;
        if (IsSamplerType(u.type)) {
            if (u.count != 1)
                continue; // arrays of samplers are not offered
            u.unit = unit++;
            glProgramUniform1i(prog, u.location, u.unit);
        } else if (u.type == uInt || u.type == uBool) {
            glGetUniformiv(prog, u.location, reinterpret_cast<GLint*>(u.initial));
            u.hasInitial = true;
        } else if (u.type == uUInt) {
            glGetUniformuiv(prog, u.location, u.initial);
            u.hasInitial = true;
        } else {
            glGetUniformfv(prog, u.location, reinterpret_cast<GLfloat*>(u.initial));
            u.hasInitial = true;
        }
        info->uniforms.push_back(u);
    }
    glGetProgramiv(prog, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(prog, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    name.assign(std::size_t(std::max(maxLength, 1)) + 1, 0);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(prog, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                          name.data());
        GLint loc = glGetAttribLocation(prog, name.data());
        if (loc >= 0)
            info->attributes.push_back(loc);
    }
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
