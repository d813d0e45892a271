// 640 x 480, 16-colour graphics over an in-memory framebuffer of colour
// numbers: the drawing calls the game makes, with their clipping, viewport
// and error rules.
#pragma once

#include <cstdint>
#include <string>

namespace Graph {

// Drivers, modes, styles and operators the game uses.
constexpr int16_t VGA = 9;
constexpr int16_t VGAHi = 2;
constexpr uint16_t SolidFill = 1;
constexpr uint16_t CopyPut = 0;
constexpr bool ClipOn = true;
constexpr bool ClipOff = false;

// The rest of those families that the layer understands.
constexpr int16_t Detect = 0;      // InitGraph picks VGA, VGAHi
constexpr uint16_t EmptyFill = 0;  // fills with colour number 0
constexpr uint16_t UserFill = 12;  // highest pattern number; patterns fill solid
constexpr uint16_t XorPut = 1;
constexpr uint16_t OrPut = 2;
constexpr uint16_t AndPut = 3;
constexpr uint16_t NotPut = 4;

// GraphResult codes.
constexpr int16_t grOk = 0;
constexpr int16_t grNoInitGraph = -1;
constexpr int16_t grNotDetected = -2;
constexpr int16_t grFileNotFound = -3;
constexpr int16_t grInvalidDriver = -4;
constexpr int16_t grInvalidMode = -10;
constexpr int16_t grError = -11;

enum : uint16_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGray,
  DarkGray,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White
};

// The EGA/VGA driver linked into the program. Registering it lets InitGraph
// open the screen without a driver file; without it InitGraph fails with
// grFileNotFound: there is no driver file to load.
struct TBGIDriver {
  const char* Name;
};
extern const TBGIDriver EGAVGADriver;
int16_t RegisterBGIdriver(const TBGIDriver* Driver);

void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const std::string& PathToDriver);
int16_t GraphResult();
void CloseGraph();

int16_t GetMaxX();
int16_t GetMaxY();

void ClearDevice();
void SetBkColor(uint16_t Color);
uint16_t GetBkColor();
void SetColor(uint16_t Color);
uint16_t GetColor();
void SetFillStyle(uint16_t Pattern, uint16_t Color);

void Bar(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
void Rectangle(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
void Line(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
void PutPixel(int16_t X, int16_t Y, uint16_t Color);
uint16_t GetPixel(int16_t X, int16_t Y);
void FillEllipse(int16_t X, int16_t Y, uint16_t XRadius, uint16_t YRadius);
// Text in the 8 x 8 font; each byte is a code page 437 character.
void OutTextXY(int16_t X, int16_t Y, const std::string& TextString);

void SetViewPort(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, bool Clip);
void ClearViewPort();

uint16_t ImageSize(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
void GetImage(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, void* BitMap);
void PutImage(int16_t X, int16_t Y, const void* BitMap, uint16_t BitBlt);

}  // namespace Graph
