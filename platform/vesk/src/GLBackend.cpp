// OpenGL 4.5 core back end on an EGL context without surfaces: everything,
// the window target included, draws into framebuffer objects.

#include "GLBackendPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Vesk {
namespace Devices {
namespace detail {

namespace {

// Null gives an empty string. Each byte becomes one character, through unsigned char so that bytes
// above 127 do not turn negative.
std::wstring Widen(const char* s) {
    std::wstring w;
    for (; s && *s; ++s)
        w += wchar_t(static_cast<unsigned char>(*s));
    return w;
}

// The name of EGL's last error, which the failure texts end with.
std::wstring EglErrorName() {
    // eglGetError resets the error as it reads it, so the failure text has to be built before
    // another EGL call.
    switch (eglGetError()) {
    case EGL_SUCCESS:
        return L"EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return L"EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return L"EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return L"EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return L"EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return L"EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return L"EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return L"EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return L"EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return L"EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return L"EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return L"EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return L"EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return L"EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return L"EGL_CONTEXT_LOST";
    default:
        return L"EGL error";
    }
}

// "EGL_BAD_MATCH: no OpenGL 4.5 core context": the error first, then what failed.
std::wstring EglFailure(const wchar_t* what) {
    return EglErrorName() + L": " + what;
}

} // namespace

// Releases the GL objects with this context current, since their names mean nothing in another
// one. After an Init that failed before creating the context, the GL part is skipped.
GLBackend::~GLBackend() {
    // The other back end's queued draws need its context, which the switch below would take away.
    if (t_waiting && t_waiting != this)
        t_waiting->Flush();
    if (m_ctx != EGL_NO_CONTEXT) {
        eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx);
        // Queued draws refer to vertex arrays and targets by name, so they are issued before those
        // are deleted.
        Flush();
        for (auto& t : m_targets)
            DeleteTargetGL(t.second);
        for (auto& v : m_vaos)
            glDeleteVertexArrays(1, &v.second);
        GLuint fbos[3] = {m_drawFbo, m_readFbo, m_blitFbo};
        glDeleteFramebuffers(3, fbos);
        // m_units grows to the highest unit bound, so units skipped on the way still have sampler
        // 0.
        for (auto& u : m_units)
            if (u.sampler)
                glDeleteSamplers(1, &u.sampler);
        // EGL puts off destroying a context that is still current, so it is released first.
        eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_dpy, m_ctx);
    }
    // The display stays initialised: other devices of the process may share it.
    if (t_waiting == this)
        t_waiting = nullptr;
}

// On failure the error text is set and false returned; a context already created stays in m_ctx
// for the destructor. The caps are filled only once the context is current.
bool GLBackend::Init(std::wstring* error, DeviceCaps* caps) {
    m_dpy = EGL_NO_DISPLAY;
    // This is a client extension, so it is asked for without a display. The surfaceless platform
    // needs no window system; the default display is the fallback.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        m_dpy =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_dpy == EGL_NO_DISPLAY)
        m_dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (m_dpy == EGL_NO_DISPLAY || !eglInitialize(m_dpy, &major, &minor)) {
        *error = EglFailure(L"EGL display could not be initialised");
        return false;
    }
    // EGL's default API is OpenGL ES; without this call eglCreateContext would not create a
    // desktop context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = EglFailure(L"EGL has no desktop OpenGL");
        return false;
    }
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              4,
                              EGL_CONTEXT_MINOR_VERSION,
                              5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_NONE};
    // No config is given because there is no surface whose format the context would have to match.
    m_ctx = eglCreateContext(m_dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (m_ctx == EGL_NO_CONTEXT) {
        *error = EglFailure(L"no OpenGL 4.5 core context");
        return false;
    }
    if (!eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx)) {
        *error = EglFailure(L"the OpenGL context cannot be made current without a surface");
        return false;
    }
    // Direct3D conventions: depth 0..1 and row 0 at the top.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Matches the initial m_frontMirrored of false: Issue calls glFrontFace only when a draw
    // differs from that flag, so the two must start in step.
    glFrontFace(GL_CW);
    // Rows are tightly packed in memory; GL's default alignment of 4 would expect a 5-byte row to
    // take 8 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCreateFramebuffers(1, &m_drawFbo);
    glCreateFramebuffers(1, &m_readFbo);
    glCreateFramebuffers(1, &m_blitFbo);
    // Inputs a mesh does not have read these: white, no normal, no object.
    glVertexAttrib4f(kLocColor, 1, 1, 1, 1);
    glVertexAttrib4f(kLocNormal, 0, 0, 0, 1);
    glVertexAttribI4ui(kLocObjectID, 0, 0, 0, 0);
    glVertexAttribI4ui(kLocInstanceObjectID, 0, 0, 0, 0);

    caps->Renderer = Widen(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    GLint drawBuffers = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    caps->MaxRenderTargets = unsigned(std::min(drawBuffers, 8));
    GLint textureSize = 0, renderbufferSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    // Targets may be textures or renderbuffers, so the smaller limit holds: 16384 and 8192 give
    // 8192. If either query yields nothing, the caps keep their earlier value.
    if (textureSize > 0 && renderbufferSize > 0)
        caps->MaxTargetSize = unsigned(std::min(textureSize, renderbufferSize));
    caps->S3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    caps->MultiSampleModes = {{1, 0}};
    GLint n = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &n);
    if (n > 0) {
        std::vector<GLint> counts(n);
        glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, n, counts.data());
        // The list ends up ascending behind the single-sample mode: counts 8, 4, 2 give modes 1,
        // 2, 4, 8.
        std::sort(counts.begin(), counts.end());
        for (GLint c : counts)
            if (c > 1)
                caps->MultiSampleModes.push_back({unsigned(c), 0});
    }
    GLfloat anisotropy = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    // The limit is kept within 1..16, and a software renderer gets 1, which turns anisotropic
    // filtering off.
    caps->MaxAnisotropy = DeviceCaps::IsSoftwareRenderer(caps->Renderer)
                              ? 1
                              : std::max(1, std::min(16, int(anisotropy)));
    // -1 stays when the driver does not report its memory.
    caps->DedicatedVideoMemory = -1;
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kb = 0;
        glGetIntegerv(0x9047 /* GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kb);
        // The size comes in kilobytes and is widened before multiplying: 4194304 KB is 4294967296
        // bytes, too large for 32 bits.
        if (kb > 0)
            caps->DedicatedVideoMemory = int64_t(kb) * 1024;
    }
    // Init leaves no context current, so MakeCurrent(true) has to come before further GL work.
    eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return true;
}

void GLBackend::MakeCurrent(bool on) {
    // Another device's draws still waiting on this thread go to its own
    // context, which is current until this call.
    if (on && t_waiting && t_waiting != this)
        t_waiting->Flush();
    // This back end's own waiting draws are issued before the switch too, which matters most when
    // `on` is false and no context remains afterwards.
    Flush();
    eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, on ? m_ctx : EGL_NO_CONTEXT);
}

void GLBackend::EndFrame() {
    Flush();
    if (tracing)
        Record("EndFrame");
    // There is no buffer swap to submit the commands, so they are pushed to the driver here,
    // without waiting for them to finish.
    glFlush();
}

// Kept per thread because a GL context is current per thread.
thread_local GLBackend* GLBackend::t_waiting = nullptr;

std::unique_ptr<Backend> CreateGLBackend() {
    return std::make_unique<GLBackend>();
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
