// Preloaded into the built viewer by the long-run and memcheck tests. It
// counts the frames the viewer presents, notes the swinging segment's tilt in
// each, and after ZENDRITH_PROBE_FRAMES frames writes a report to the file
// ZENDRITH_PROBE_REPORT and ends the process with status 0:
//   rss <resident kilobytes after frames 1000, 10000, 20000, ... and the last>
//   one line per frame: the last angle about z that frame passed to glRotatef

#include <GL/glut.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace {

// Sized and written in full before the first frame, so the probe's own
// memory does not grow while it watches the viewer's.
std::vector<float> tilts;
long frames = 0;
float lastTilt = 0;
std::vector<long> rss;

template <typename F> F real(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void report() {
    const char *path = std::getenv("ZENDRITH_PROBE_REPORT");
    FILE *out = path ? std::fopen(path, "w") : nullptr;
    if (!out)
        std::exit(3);
    std::fprintf(out, "rss");
    for (long kilobytes : rss)
        std::fprintf(out, " %ld", kilobytes);
    std::fprintf(out, "\n");
    for (long frame = 0; frame < frames; ++frame)
        std::fprintf(out, "%a\n", tilts[frame]);
    std::fclose(out);
}

} // namespace

extern "C" void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    static auto forward = real<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRotatef");
    if (x == 0 && y == 0 && z == 1)
        lastTilt = angle;
    forward(angle, x, y, z);
}

extern "C" void glutSwapBuffers() {
    static auto forward = real<void (*)()>("glutSwapBuffers");
    static const long limit = std::getenv("ZENDRITH_PROBE_FRAMES")
                                  ? std::atol(std::getenv("ZENDRITH_PROBE_FRAMES"))
                                  : 1000;
    if (tilts.empty()) {
        tilts.assign(limit, 0.0f);
        rss.reserve(limit / 10000 + 3);
    }
    forward();
    tilts[frames++] = lastTilt;
    if (frames == 1000 || frames % 10000 == 0)
        rss.push_back(residentKilobytes());
    if (frames >= limit) {
        rss.push_back(residentKilobytes());
        report();
        std::exit(0);
    }
}
