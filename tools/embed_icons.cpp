// SPDX-License-Identifier: MIT
// Writes the icon PNGs named on its command line into a C++ source that
// defines windowIcon (shell/window_icon.h), so the viewer carries its icon
// and reads no file for it.
//   embed_icons OUTPUT PNG...
#include <cstdio>
#include <png.h>
#include <sys/stat.h>
#include <vector>

namespace {

// A run that fails takes away what it wrote, so that nothing builds on half
// a source, nor takes it, newer than the pictures, for a finished one. What
// is no file of its own, a device such as /dev/full, stays.
int failed(const char *output, bool ownFile) {
    if (ownFile)
        std::remove(output);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: embed_icons OUTPUT PNG...\n");
        return 2;
    }
    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    struct stat opened = {};
    const bool ownFile = fstat(fileno(out), &opened) == 0 && S_ISREG(opened.st_mode);
    std::fprintf(out, "// SPDX-License-Identifier: MIT\n// Made by embed_icons from "
                      "data/icons/.\n#include \"shell/window_icon.h\"\n\n"
                      "const unsigned long windowIcon[] = {\n");
    std::size_t length = 0;
    for (int k = 2; k < argc; ++k) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<unsigned char> rgba;
        if (png_image_begin_read_from_file(&image, argv[k])) {
            image.format = PNG_FORMAT_RGBA;
            rgba.resize(PNG_IMAGE_SIZE(image));
            png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
        }
        if (PNG_IMAGE_FAILED(image)) {
            std::fprintf(stderr, "%s: %s\n", argv[k], image.message);
            std::fclose(out);
            return failed(argv[1], ownFile);
        }
        std::fprintf(out, "    %u, %u,", image.width, image.height);
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            const unsigned long argb = static_cast<unsigned long>(rgba[p + 3]) << 24 |
                                       static_cast<unsigned long>(rgba[p]) << 16 |
                                       static_cast<unsigned long>(rgba[p + 1]) << 8 | rgba[p + 2];
            std::fprintf(out, "%s0x%08lx,", p % 32 == 0 ? "\n    " : " ", argb);
        }
        std::fprintf(out, "\n");
        length += 2 + rgba.size() / 4;
    }
    std::fprintf(out, "};\nconst std::size_t windowIconLength = %zu;\n", length);
    // A write that fails shows at the latest as the file is closed.
    const bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return failed(argv[1], ownFile);
    }
    return 0;
}
