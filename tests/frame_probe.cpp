// SPDX-License-Identifier: MIT
// Preloaded into the built viewer by the long-run and memcheck tests and by
// the screenshot script; it counts the frames the viewer presents.
//
// With ZENDRITH_PROBE_FRAMES=N it notes the swinging segment's tilt in every
// frame and after frame N writes to the file ZENDRITH_PROBE_REPORT
//   heap <bytes of the C library's heap in use after frames 250, 500, 750, ...>
//   rss <resident kilobytes after the same frames>
//   one line per frame: the last angle about z that frame passed to glRotatef
// and ends the process with status 0. As the process ends it adds
//   contexts-destroyed-first <GL contexts destroyed before the driver's exit>
// where the driver's exit is an exit handler the probe registers as the window
// is made, as a GL driver may while GL is set up (Mesa's ORC JIT does).
//
// With ZENDRITH_PROBE_STOP_AT=N the process stops itself (SIGSTOP) once
// frame N is on screen, so that frame can be looked at.

#include <GL/glut.h>
#include <GL/glx.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

long setting(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::atol(value) : 0;
}

const long frameLimit = setting("ZENDRITH_PROBE_FRAMES");
const long stopAt = setting("ZENDRITH_PROBE_STOP_AT");

// Sized and written in full before the first frame, so the probe's own
// memory does not grow while it watches the viewer's.
std::vector<float> tilts(static_cast<std::size_t>(frameLimit > 0 ? frameLimit : 0));
constexpr long samplePeriod = 250;
const std::size_t samples =
    static_cast<std::size_t>(frameLimit > 0 ? frameLimit / samplePeriod : 0);
std::vector<long long> heap(samples), rss(samples);
long frames = 0;
float lastTilt = 0;
long contextsDestroyed = 0;
long contextsDestroyedFirst = -1;
bool reported = false;

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the program holds from malloc: the small blocks of the main arena and
// the large ones mapped on their own. Unlike resident memory, this does not
// move with the pages the allocator and the driver keep or give back.
// Each is widened before they are added, so neither the sum nor the
// conversion overflows where long and size_t have 32 bits.
long long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
}

void printRow(FILE *out, const char *name, const std::vector<long long> &values) {
    std::fprintf(out, "%s", name);
    for (const long long value : values)
        std::fprintf(out, " %lld", value);
    std::fprintf(out, "\n");
}

void report() {
    const char *path = std::getenv("ZENDRITH_PROBE_REPORT");
    FILE *out = path ? std::fopen(path, "w") : nullptr;
    if (!out)
        std::exit(3);
    printRow(out, "heap", heap);
    printRow(out, "rss", rss);
    for (long frame = 0; frame < frames; ++frame)
        std::fprintf(out, "%a\n", tilts[frame]);
    std::fclose(out);
    reported = true;
}

void noteDriverExit() { contextsDestroyedFirst = contextsDestroyed; }

// The loader runs this after every exit handler.
__attribute__((destructor)) void reportContextsDestroyedFirst() {
    const char *path = std::getenv("ZENDRITH_PROBE_REPORT");
    FILE *out = reported && path ? std::fopen(path, "a") : nullptr;
    if (!out)
        return;
    std::fprintf(out, "contexts-destroyed-first %ld\n", contextsDestroyedFirst);
    std::fclose(out);
}

} // namespace

extern "C" void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    static auto forward = real<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRotatef");
    if (x == 0 && y == 0 && z == 1)
        lastTilt = angle;
    forward(angle, x, y, z);
}

extern "C" int glutCreateWindow(const char *title) {
    static auto forward = real<int (*)(const char *)>("glutCreateWindow");
    const int window = forward(title);
    std::atexit(noteDriverExit);
    return window;
}

extern "C" void glXDestroyContext(Display *dpy, GLXContext ctx) {
    static auto forward = real<void (*)(Display *, GLXContext)>("glXDestroyContext");
    ++contextsDestroyed;
    forward(dpy, ctx);
}

extern "C" void glutSwapBuffers() {
    static auto forward = real<void (*)()>("glutSwapBuffers");
    forward();
    ++frames;
    if (frames == stopAt) {
        glFinish();
        raise(SIGSTOP);
    }
    if (frameLimit <= 0)
        return;
    tilts[frames - 1] = lastTilt;
    if (frames % samplePeriod == 0) {
        const std::size_t sample = static_cast<std::size_t>(frames / samplePeriod) - 1;
        heap[sample] = heapInUse();
        rss[sample] = residentKilobytes();
    }
    if (frames >= frameLimit) {
        report();
        std::exit(0);
    }
}
