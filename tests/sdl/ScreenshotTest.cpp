/*
 * Saves a known 640 x 480 picture as PNG files in a temporary folder, then checks the pixels, the
 * palette, the file names and the errors that come with a failed save. The fixture makes a new
 * folder and fills Fb before each of its tests, and its fixed time makes the names predictable.
 * What was written is read back through ReadPng, which uses libpng directly, so the saving code is
 * not judged by itself. The last test locks a folder and saves from a child process, because root
 * is not stopped by permissions.
 */
#include "platform/backends/sdl/Screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = Platform::ScreenWidth;
constexpr int H = Platform::ScreenHeight;

// Ok turns true only after the whole file was read. The other fields may already be filled when it
// is false, so test Ok before trusting the pixels.
struct PngFile {
  bool Ok = false;
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColourType = 0;
  std::vector<png_color> Palette;
  std::vector<uint8_t> Pixels;  // one index per pixel
};

// Reads the file with libpng's full interface, to see its real layout.
PngFile ReadPng(const std::string& Path) {
  PngFile Result;
  FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) return Result;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  std::vector<png_bytep> Rows;
  // libpng reports an error by jumping back here with a value other than 0, which skips the
  // reading and goes on to the cleanup with Ok still false. Result and Rows are made before this
  // point, so the jump passes over no destructor.
  if (setjmp(png_jmpbuf(Png)) == 0) {
    png_init_io(Png, File);
    png_read_info(Png, Info);
    png_get_IHDR(Png, Info, &Result.Width, &Result.Height, &Result.BitDepth, &Result.ColourType, nullptr, nullptr,
                 nullptr);
    png_colorp Colours = nullptr;
    int Count = 0;
    if (png_get_PLTE(Png, Info, &Colours, &Count) != 0) Result.Palette.assign(Colours, Colours + Count);
    png_set_packing(Png);  // one byte per index whatever the bit depth
    // Has to come after png_set_packing: it puts the unpacking into effect, so that a row takes
    // Width bytes, as the buffer below expects.
    png_read_update_info(Png, Info);
    Result.Pixels.resize(static_cast<size_t>(Result.Width) * Result.Height);
    // The row pointers point into Pixels, which must not be resized from here until the image is
    // read.
    for (png_uint_32 Y = 0; Y < Result.Height; ++Y) Rows.push_back(&Result.Pixels[Y * Result.Width]);
    png_read_image(Png, Rows.data());
    png_read_end(Png, nullptr);
    // Reached only once the closing chunk was read too, so a file cut short after its pixels does
    // not count as good.
    Result.Ok = true;
  }
  png_destroy_read_struct(&Png, &Info, nullptr);
  std::fclose(File);
  return Result;
}

class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string Template = (fs::path(testing::TempDir()) / "ringshot-shot-XXXXXX").string();
    // mkdtemp replaces the six X in place, so Dir can be taken from Template only after this call.
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Dir = Template;
    // Every colour number, in a pattern that differs from row to row.
    for (int Y = 0; Y < H; ++Y) {
      // Runs of three equal pixels, each row starting five colours further on: X = 4, Y = 2 gives
      // (1 + 10) % 16 = 11. A row holds all 16 colours, and a swap of neighbouring pixels or a
      // shifted row would show.
      for (int X = 0; X < W; ++X) Fb[Y * W + X] = static_cast<uint8_t>((X / 3 + Y * 5) % 16);
    }
  }
  void TearDown() override {
    std::error_code Ignored;
    // The error_code forms do not throw on a file system error, so a failed cleanup cannot end the
    // test program.
    fs::permissions(Dir, fs::perms::owner_all, Ignored);
    fs::remove_all(Dir, Ignored);
  }

  std::tm When() const {
    std::tm T{};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and the names carry
    // 2026-12-21-231500.
    T.tm_year = 2026 - 1900;
    T.tm_mon = 11;
    T.tm_mday = 21;
    T.tm_hour = 23;
    T.tm_min = 15;
    T.tm_sec = 0;
    return T;
  }

  fs::path Dir;
  uint8_t Fb[W * H];
};

TEST_F(ScreenshotTest, WritesAnIndexedPictureWithTheScreensPalette) {
  const uint8_t Background = 8;  // dark grey
  const std::string Path = (Dir / "shot.png").string();
  std::string Error;
  ASSERT_TRUE(Screenshot::SavePng(Fb, Background, Path, Error)) << Error;

  const PngFile Png = ReadPng(Path);
  ASSERT_TRUE(Png.Ok);
  EXPECT_EQ(Png.Width, 640u);
  EXPECT_EQ(Png.Height, 480u);
  EXPECT_EQ(Png.ColourType, PNG_COLOR_TYPE_PALETTE);
  // Either depth will do, since ReadPng unpacks both to one index per byte.
  EXPECT_TRUE(Png.BitDepth == 8 || Png.BitDepth == 4) << Png.BitDepth;
  ASSERT_EQ(Png.Palette.size(), 16u);
  for (int I = 0; I < 16; ++I) {
    // Colour 0 shows the background colour, as on screen.
    const uint32_t Want = Platform::Palette[I == 0 ? Background : I];
    const png_color& Got = Png.Palette[I];
    // The platform's palette holds a colour as red, green and blue from the high byte down, so the
    // three PNG bytes are joined the same way.
    EXPECT_EQ((uint32_t{Got.red} << 16) | (uint32_t{Got.green} << 8) | Got.blue, Want) << "entry " << I;
  }
  ASSERT_EQ(Png.Pixels.size(), sizeof Fb);
  for (size_t I = 0; I < sizeof Fb; ++I) {
    // ASSERT stops at the first wrong pixel; EXPECT could print up to 307200 failures.
    ASSERT_EQ(Png.Pixels[I], Fb[I]) << "pixel " << I % W << "," << I / W;
  }
}

TEST_F(ScreenshotTest, EntryZeroFollowsTheBackgroundColour) {
  // With background 0 the entry keeps its own colour; 1 and 15 must replace it.
  for (const uint8_t Background : {uint8_t{0}, uint8_t{1}, uint8_t{15}}) {
    const std::string Path = (Dir / ("bk" + std::to_string(Background) + ".png")).string();
    std::string Error;
    ASSERT_TRUE(Screenshot::SavePng(Fb, Background, Path, Error)) << Error;
    const PngFile Png = ReadPng(Path);
    ASSERT_EQ(Png.Palette.size(), 16u);
    const png_color& Zero = Png.Palette[0];
    EXPECT_EQ((uint32_t{Zero.red} << 16) | (uint32_t{Zero.green} << 8) | Zero.blue, Platform::Palette[Background]);
  }
}

TEST(ScreenshotName, CarriesDateAndTimeAndTheTry) {
  std::tm T{};
  T.tm_year = 2026 - 1900;
  T.tm_mon = 0;
  T.tm_mday = 2;
  T.tm_hour = 3;
  T.tm_min = 4;
  T.tm_sec = 5;
  // The first try has no suffix, later ones end in their number. Single digits of date and time
  // are padded to two places.
  EXPECT_EQ(Screenshot::FileName(T, 1), "ringshot-2026-01-02-030405.png");
  EXPECT_EQ(Screenshot::FileName(T, 2), "ringshot-2026-01-02-030405-2.png");
  EXPECT_EQ(Screenshot::FileName(T, 13), "ringshot-2026-01-02-030405-13.png");
}

TEST_F(ScreenshotTest, TakenNamesGetASuffixAndAreNeverOverwritten) {
  // Someone else's file under the first name.
  {
    std::ofstream Other(Dir / "ringshot-2026-12-21-231500.png");
    Other << "not ours";
  }
  std::string Saved, Error;
  ASSERT_TRUE(Screenshot::SaveInFolder(Fb, 8, Dir.string(), When(), Saved, Error)) << Error;
  EXPECT_EQ(fs::path(Saved), Dir / "ringshot-2026-12-21-231500-2.png");
  // The same second again: the plain name and -2 are both taken by now, so the search has to go on
  // to -3.
  ASSERT_TRUE(Screenshot::SaveInFolder(Fb, 8, Dir.string(), When(), Saved, Error)) << Error;
  EXPECT_EQ(fs::path(Saved), Dir / "ringshot-2026-12-21-231500-3.png");

  std::ifstream Other(Dir / "ringshot-2026-12-21-231500.png");
  // The extra parentheses keep this from being parsed as the declaration of a function.
  const std::string Kept((std::istreambuf_iterator<char>(Other)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Kept, "not ours");
  EXPECT_TRUE(ReadPng(Saved).Ok);
}

TEST_F(ScreenshotTest, FirstSaveTakesThePlainName) {
  std::string Saved, Error;
  ASSERT_TRUE(Screenshot::SaveInFolder(Fb, 8, Dir.string(), When(), Saved, Error)) << Error;
  EXPECT_EQ(fs::path(Saved), Dir / "ringshot-2026-12-21-231500.png");
}

TEST_F(ScreenshotTest, SavingWhereNoFileCanBeMadeFailsWithAReason) {
  std::vector<fs::path> Folders = {Dir / "missing"};
  // A folder path that runs through a plain file.
  { std::ofstream Plain(Dir / "plain"); }
  Folders.push_back(Dir / "plain");
  for (const fs::path& Folder : Folders) {
    SCOPED_TRACE(Folder);
    std::string Saved, Error;
    EXPECT_FALSE(Screenshot::SaveInFolder(Fb, 8, Folder.string(), When(), Saved, Error));
    EXPECT_NE(Error.find("ringshot-2026-12-21-231500.png"), std::string::npos) << Error;
    // The file name has 30 characters, so folder, slash and name come to the folder's length plus
    // 31. A message with the full path must therefore run at least two characters past it.
    EXPECT_GT(Error.size(), Folder.string().size() + 32) << Error;  // a cause after the name
    EXPECT_TRUE(Saved.empty());
  }
}

// Permissions stop everyone but root, so the save runs in a child as an
// unprivileged user; it reports by its exit code.
TEST_F(ScreenshotTest, SavingInAFolderWithoutWritePermissionFailsWithAReason) {
  if (!TestSupport::CanDropRootInChild()) GTEST_SKIP() << "running as root, and cannot run a child as nobody";
  // This style starts the test program anew for the child, which goes through SetUp and the lines
  // below by itself before it reaches EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path Locked = Dir / "locked";
  fs::create_directory(Locked);
  // mkdtemp gives access to the owner alone. Without these bits the child could not even reach
  // Locked, and the save would fail for another reason than the one tested.
  fs::permissions(Dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Locked,
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto SaveAsNobody = [&] {
    TestSupport::DropRoot();
    std::string Saved;
    std::string Error;
    const bool Ok = Screenshot::SaveInFolder(Fb, 8, Locked.string(), When(), Saved, Error);
    // EXPECT_EXIT matches its pattern against the child's stderr, so the message has to be printed
    // there.
    std::fprintf(stderr, "%s\n", Error.c_str());
    const bool Reason = Error.find("ringshot-2026-12-21-231500.png") != std::string::npos &&
                        Error.size() > Locked.string().size() + 32;  // a cause after the name
    // _exit leaves at once, without running the fixture's TearDown or exit handlers in the child.
    // Code 0 needs all three: the save failed, Saved is empty and the error names file and cause.
    _exit(!Ok && Saved.empty() && Reason ? 0 : 1);
  };
  EXPECT_EXIT(SaveAsNobody(), ::testing::ExitedWithCode(0), "ringshot-2026-12-21-231500\\.png");
  EXPECT_TRUE(fs::is_empty(Locked)) << "nothing was written";
}

}  // namespace
