// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Writes the arrow pictures of the "Geri" and "İleri" buttons: geri.bmp and
// ileri.bmp, each an uncompressed 32 x 16 bitmap at 4 bits per pixel with the
// 16-colour palette. The left 16 x 16 image is the enabled look, the right one
// the disabled look. Olive, the colour of the bottom-left pixel, is the
// transparent background. The same pictures drawn at twice the size, for
// screens with two device pixels per pixel, are geri@2x.bmp and ileri@2x.bmp
// (64 x 32, in the same form).
//
//   arrowgen DIR             write the four pictures into DIR
//   arrowgen --check DIR     exit 1 when the files in DIR differ from what
//                            this program writes
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum Colour : uint8_t {
    Black = 0,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Grey,
    Silver,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White
};

constexpr std::array<std::array<uint8_t, 3>, 16> kPalette{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {128, 128, 128},
    {192, 192, 192},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// One picture: `size` x `size` palette indices, [y][x], y down.
struct Image {
    explicit Image(int size) : size(size), pixels(size_t(size) * size, Olive) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * size + x]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size + x]; }
    int size;
    std::vector<uint8_t> pixels;
};

// The left-pointing arrow on a 16 x 16 design grid, drawn with `scale`
// device pixels per grid pixel: a head whose tip is at x = 1 and whose base
// spans rows 1 to 14 at x = 7, upper half blue and lower half navy, and a red
// shaft from x = 8 to 14 over rows 6 to 9. The head's slanted edges are drawn
// at the device resolution, one device pixel per step.
Image leftArrow(int scale)
{
    Image img(16 * scale);
    const int middle = 8 * scale;
    for (int x = scale; x < 8 * scale; ++x) {
        const int half = x - scale + 1;
        for (int y = middle - half; y < middle + half; ++y)
            img.at(x, y) = y < middle ? Blue : Navy;
    }
    for (int x = 8 * scale; x < 15 * scale; ++x)
        for (int y = 6 * scale; y < 10 * scale; ++y)
            img.at(x, y) = Red;
    return img;
}

// The disabled look: the shape's outline in grey over the same outline in
// white, one grid pixel down and right; the outline is one grid pixel wide.
Image embossed(const Image& shape, int scale)
{
    const int n = shape.size;
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && shape.at(x, y) != Olive; };
    auto edge = [&](int x, int y) {
        if (!inside(x, y))
            return false;
        for (int d = 1; d <= scale; ++d)
            if (!(inside(x - d, y) && inside(x + d, y) && inside(x, y - d) && inside(x, y + d)))
                return true;
        return false;
    };
    Image img(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (edge(x, y) && x + scale < n && y + scale < n)
                img.at(x + scale, y + scale) = White;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (edge(x, y))
                img.at(x, y) = Grey;
    return img;
}

Image mirrored(const Image& img)
{
    Image out(img.size);
    for (int y = 0; y < img.size; ++y)
        for (int x = 0; x < img.size; ++x)
            out.at(x, y) = img.at(img.size - 1 - x, y);
    return out;
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The bitmap file: enabled image left, disabled image right.
std::vector<uint8_t> bitmap(const Image& enabled, const Image& disabled)
{
    const int size = enabled.size;
    const uint32_t width = 2 * uint32_t(size), height = uint32_t(size);
    const uint32_t rowBytes = width / 2;   // 4 bits per pixel, a multiple of 4 for these sizes
    const uint32_t pixelBytes = rowBytes * height;
    constexpr uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + pixelBytes);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);
    put16(out, 4);
    put32(out, 0);   // no compression
    put32(out, pixelBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 16);
    put32(out, 0);
    for (const auto& c : kPalette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    for (int y = size - 1; y >= 0; --y) {   // bottom row first
        for (uint32_t x = 0; x < width; x += 2) {
            auto at = [&](uint32_t px) {
                const int column = int(px);
                return column < size ? enabled.at(column, y) : disabled.at(column - size, y);
            };
            out.push_back(uint8_t(at(x) << 4 | at(x + 1)));
        }
    }
    return out;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}   // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: arrowgen [--check] DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (int scale : {1, 2}) {
        const std::string suffix = scale == 1 ? ".bmp" : "@2x.bmp";
        const Image left = leftArrow(scale);
        const Image right = mirrored(left);
        files.emplace_back("geri" + suffix, bitmap(left, embossed(left, scale)));
        files.emplace_back("ileri" + suffix, bitmap(right, embossed(right, scale)));
    }
    int status = 0;
    for (const auto& [name, bytes] : files) {
        const std::string path = dir + "/" + name;
        if (check) {
            if (readFile(path) != bytes) {
                std::fprintf(stderr, "%s differs from the generated picture\n", path.c_str());
                status = 1;
            }
        } else {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                status = 1;
            }
        }
    }
    return status;
}
