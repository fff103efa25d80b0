// SPDX-License-Identifier: MIT
#include "gl_recorder.h"

#include "shell/keyboard.h"

#include <GL/glut.h>
#include <csetjmp>
#include <cstdlib>

namespace {

bool recording = false;
std::jmp_buf *exitLanding = nullptr;
int trappedStatus = -1;
std::vector<GlCall> calls;

void record(const char *name, std::vector<double> args, std::string text = {},
            const void *function = nullptr) {
    if (recording)
        calls.push_back({name, std::move(args), std::move(text), function});
}

// Every argument the viewer passes is an int, an enum or a float, so its
// widening to double is exact.
template <typename... T> std::vector<double> values(T... args) {
    return {static_cast<double>(args)...};
}

} // namespace

void startRecording() {
    calls.clear();
    recording = true;
}

std::vector<GlCall> stopRecording() {
    recording = false;
    return std::move(calls);
}

// exit() is declared not to throw, so an exception from its wrapper would
// have to unwind through frames the compiler may have given no unwind
// information (ARM's EHABI marks them so, and the unwinder then terminates).
// A long jump needs none, and is sound here: the frames it leaves, handleKey's
// and the key's own, hold no object with a destructor.
int pressTrappingExit(unsigned char key) {
    std::jmp_buf landing;
    exitLanding = &landing;
    trappedStatus = -1;
    if (setjmp(landing) == 0)
        handleKey(key, 17, 23);
    exitLanding = nullptr;
    return trappedStatus;
}

std::vector<std::string> callNames(const std::vector<GlCall> &calls) {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const GlCall &call : calls)
        names.push_back(call.name);
    return names;
}

std::vector<GlCall> callsNamed(const std::vector<GlCall> &all, const std::string &name) {
    std::vector<GlCall> named;
    for (const GlCall &call : all)
        if (call.name == name)
            named.push_back(call);
    return named;
}

// Declares the real entry point and defines the wrapper that records and forwards.
#define WRAP(ret, name, params, args)                                                              \
    extern "C" ret __real_##name params;                                                           \
    extern "C" ret __wrap_##name params {                                                          \
        record(#name, values args);                                                                \
        return __real_##name args;                                                                 \
    }

WRAP(void, glBegin, (GLenum mode), (mode))
WRAP(void, glEnd, (), ())
WRAP(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
WRAP(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))
WRAP(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
WRAP(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))
WRAP(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
WRAP(void, glPushMatrix, (), ())
WRAP(void, glPopMatrix, (), ())
WRAP(void, glMatrixMode, (GLenum mode), (mode))
WRAP(void, glLoadIdentity, (), ())
WRAP(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
WRAP(void, glClear, (GLbitfield mask), (mask))
WRAP(void, glFlush, (), ())
WRAP(void, glEnable, (GLenum cap), (cap))
WRAP(void, glDisable, (GLenum cap), (cap))
WRAP(void, glCullFace, (GLenum face), (face))
WRAP(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))
WRAP(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar),
     (fovy, aspect, zNear, zFar))
WRAP(void, glutInitDisplayMode, (unsigned int mode), (mode))
WRAP(void, glutInitWindowPosition, (int x, int y), (x, y))
WRAP(void, glutInitWindowSize, (int w, int h), (w, h))
WRAP(void, glutSwapBuffers, (), ())
WRAP(void, glutPostRedisplay, (), ())
WRAP(void, glutSolidSphere, (double radius, GLint slices, GLint stacks), (radius, slices, stacks))

// GLUT may be initialised once per process; later start-ups in the same test
// process are recorded but reuse the first initialisation.
extern "C" void __real_glutInit(int *argc, char **argv);
extern "C" void __wrap_glutInit(int *argc, char **argv) {
    static bool initialised = false;
    record("glutInit", values(*argc));
    if (!initialised)
        __real_glutInit(argc, argv);
    initialised = true;
}

extern "C" int __real_glutCreateWindow(const char *title);
extern "C" int __wrap_glutCreateWindow(const char *title) {
    record("glutCreateWindow", {}, title);
    return __real_glutCreateWindow(title);
}

using KeyCallback = void (*)(unsigned char, int, int);
using SpecialKeyCallback = void (*)(int, int, int);
using ReshapeCallback = void (*)(int, int);
using DisplayCallback = void (*)();

#define WRAP_CALLBACK(name, type)                                                                  \
    extern "C" void __real_##name(type);                                                           \
    extern "C" void __wrap_##name(type callback) {                                                 \
        record(#name, {}, {}, reinterpret_cast<const void *>(callback));                           \
        __real_##name(callback);                                                                   \
    }

WRAP_CALLBACK(glutKeyboardFunc, KeyCallback)
WRAP_CALLBACK(glutSpecialFunc, SpecialKeyCallback)
WRAP_CALLBACK(glutReshapeFunc, ReshapeCallback)
WRAP_CALLBACK(glutDisplayFunc, DisplayCallback)

// The event loop never returns; the tests only see that start-up reached it.
extern "C" void __wrap_glutMainLoop() { record("glutMainLoop", {}); }

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (!exitLanding)
        __real_exit(status);
    record("exit", values(status));
    trappedStatus = status;
    std::longjmp(*exitLanding, 1);
}
