// A PNG read back as RGB, for checks on what the charts show.
#pragma once

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace StatsTests {

struct TPicture {
  bool Read = false;
  png_uint_32 Width = 0, Height = 0;
  std::vector<png_byte> Rgb;  // Width * Height * 3

  // Pixels of about this colour between the columns X1 and X2.
  int Near(int R, int G, int B, png_uint_32 X1 = 0, png_uint_32 X2 = ~png_uint_32{0}) const {
    int N = 0;
    for (png_uint_32 Y = 0; Y < Height; ++Y)
      for (png_uint_32 X = X1; X < Width && X < X2; ++X) {
        const png_byte* P = &Rgb[(Y * Width + X) * 3];
        N += std::abs(P[0] - R) + std::abs(P[1] - G) + std::abs(P[2] - B) < 30;
      }
    return N;
  }

  // The square of pixels within Radius of (X, Y).
  TPicture Part(int X, int Y, int Radius) const {
    TPicture P;
    P.Read = Read;
    for (int Row = Y - Radius; Row <= Y + Radius; ++Row)
      for (int Col = X - Radius; Col <= X + Radius; ++Col) {
        if (Row < 0 || Col < 0 || Row >= static_cast<int>(Height) || Col >= static_cast<int>(Width)) continue;
        const png_byte* Px = &Rgb[(static_cast<size_t>(Row) * Width + static_cast<size_t>(Col)) * 3];
        P.Rgb.insert(P.Rgb.end(), Px, Px + 3);
      }
    P.Width = static_cast<png_uint_32>(P.Rgb.size() / 3);
    P.Height = 1;
    return P;
  }
};

inline TPicture ReadPng(const std::filesystem::path& Path) {
  TPicture Pic;
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, Path.c_str())) return Pic;
  Image.format = PNG_FORMAT_RGB;
  Pic.Rgb.resize(PNG_IMAGE_SIZE(Image));
  Pic.Read = png_image_finish_read(&Image, nullptr, Pic.Rgb.data(), 0, nullptr) != 0;
  Pic.Width = Image.width;
  Pic.Height = Image.height;
  return Pic;
}

}  // namespace StatsTests
