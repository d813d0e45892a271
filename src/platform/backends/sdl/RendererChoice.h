// Which way the desktop backend puts the picture on screen.
//
// The rule, from figures measured on the whole-window and the damaged-only
// presents (see the README's performance table):
// - by default, SDL's window surface on the platform's own framebuffer
//   (X11 shared memory, Windows GDI): a present then costs only the pixels
//   that changed, a clock tick or a pointer move about a tenth of a
//   millisecond at any window size, with no GPU and no extra threads;
// - a user's SDL_RENDER_DRIVER is kept: a renderer of that kind draws;
// - without a framebuffer of its own, or when the window's pixels are not its
//   points (HiDPI), a renderer draws, SDL's choice unless that is OpenGL on a
//   software rasterizer (llvmpipe, softpipe, swrast: the GL renderer string
//   says so); then SDL's own software renderer, which is faster for this
//   picture and starts no threads.
#pragma once

namespace SdlView {

// A GL_RENDERER string of a rasterizer that runs on the CPU.
bool IsSoftwareRasterizer(const char* GlRenderer);

}  // namespace SdlView
