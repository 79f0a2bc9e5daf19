// Writes the arrow pictures of the "Geri" and "İleri" buttons: geri.bmp and
// ileri.bmp, each an uncompressed 32 x 16 bitmap at 4 bits per pixel with the
// 16-colour palette. The left 16 x 16 image is the enabled look, the right one
// the disabled look. Olive, the colour of the bottom-left pixel, is the
// transparent background.
//
//   arrowgen DIR             write DIR/geri.bmp and DIR/ileri.bmp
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
    Black = 0, Maroon, Green, Olive, Navy, Purple, Teal, Grey,
    Silver, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White
};

constexpr std::array<std::array<uint8_t, 3>, 16> kPalette{{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
    {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
    {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

constexpr int kSize = 16;
using Image = std::array<std::array<uint8_t, kSize>, kSize>;  // [y][x], y down

// The left-pointing arrow: a head whose tip is at x = 1 and whose base spans
// rows 1 to 14 at x = 7, upper half blue and lower half navy, and a red shaft
// from x = 8 to 14 over rows 6 to 9.
Image leftArrow()
{
    Image img;
    for (auto& row : img)
        row.fill(Olive);
    for (int x = 1; x <= 7; ++x)
        for (int y = 8 - x; y <= 7 + x; ++y)
            img[y][x] = y <= 7 ? Blue : Navy;
    for (int x = 8; x <= 14; ++x)
        for (int y = 6; y <= 9; ++y)
            img[y][x] = Red;
    return img;
}

// The disabled look: the shape's outline in grey over the same outline in
// white, one pixel down and right.
Image embossed(const Image& shape)
{
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kSize && y < kSize && shape[y][x] != Olive;
    };
    auto edge = [&](int x, int y) {
        return inside(x, y) && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
    };
    Image img;
    for (auto& row : img)
        row.fill(Olive);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (edge(x, y) && x + 1 < kSize && y + 1 < kSize)
                img[y + 1][x + 1] = White;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (edge(x, y))
                img[y][x] = Grey;
    return img;
}

Image mirrored(const Image& img)
{
    Image out;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            out[y][x] = img[y][kSize - 1 - x];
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
    constexpr uint32_t width = 2 * kSize, height = kSize;
    constexpr uint32_t rowBytes = width / 2;            // 4 bits per pixel, already a multiple of 4
    constexpr uint32_t pixelBytes = rowBytes * height;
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
    put32(out, 0);                                       // no compression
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
    for (int y = kSize - 1; y >= 0; --y) {               // bottom row first
        for (uint32_t x = 0; x < width; x += 2) {
            auto at = [&](uint32_t px) {
                return px < kSize ? enabled[y][px] : disabled[y][px - kSize];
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

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: arrowgen [--check] DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    const Image left = leftArrow();
    const Image right = mirrored(left);
    const std::pair<std::string, std::vector<uint8_t>> files[] = {
        {"geri.bmp", bitmap(left, embossed(left))},
        {"ileri.bmp", bitmap(right, embossed(right))},
    };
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
