// Saving the picture as a 640 x 480 indexed PNG with the 16-colour palette.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Screenshot {

// Writes Framebuffer (640 x 480 colour numbers) to a new file at Path; colour
// 0 gets the RGB of BackgroundColour, as on screen. Never replaces a file:
// false with the reason in Error when Path exists or cannot be written.
bool SavePng(const uint8_t* Framebuffer, uint8_t BackgroundColour, const std::string& Path, std::string& Error);

// "ringshot-2026-12-21-231500.png" for that local time, with "-2", "-3", ...
// before the extension for the N-th try.
std::string FileName(const std::tm& When, int Try);

// Saves into Folder under the first free name for When; the name taken in
// Saved, or false with the reason in Error.
bool SaveInFolder(const uint8_t* Framebuffer, uint8_t BackgroundColour, const std::string& Folder, const std::tm& When,
                  std::string& Saved, std::string& Error);

}  // namespace Screenshot
