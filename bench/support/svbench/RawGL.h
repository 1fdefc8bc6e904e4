#pragma once

// What the plain-OpenGL peers of the drawing benchmarks share: a surfaceless OpenGL 4.5 core
// context of their own (sharing the subject's would leave its cached GL state stale) and a
// program linked from two shader texts.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace svbench {

// Makes a surfaceless OpenGL 4.5 core context and makes it current; false when the machine has
// none (the display may then be set and initialised).
inline bool MakeRawGLContext(EGLDisplay& display, EGLContext& context) {
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API))
        return false;
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              4,
                              EGL_CONTEXT_MINOR_VERSION,
                              5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    return context != EGL_NO_CONTEXT &&
           eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

// The program of the two shader texts in the current context; 0 when it does not link.
inline GLuint LinkRawGLProgram(const char* vertexShader, const char* fragmentShader) {
    auto shader = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    GLuint vs = shader(GL_VERTEX_SHADER, vertexShader);
    GLuint fs = shader(GL_FRAGMENT_SHADER, fragmentShader);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace svbench
