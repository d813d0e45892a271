/* The least an SDL program does to show a picture and answer a press, for
 * side-by-side measurements against the game (tools/measure/startup.py,
 * perf_report.py --tail, x11_probe):
 *
 *   sdl_minimal [WIDTH HEIGHT]
 *
 * a window of the game's first size (640 x 480 times the largest whole
 * factor that fits the usable screen) or of WIDTH x HEIGHT, filled with
 * light green on SDL's window surface as the game draws. While the left
 * button is down the cell under the press (64 x 16 of the 640 x 480
 * picture, scaled and centred as the game places it, about the size of
 * the game's bar cell) is black, and only that cell is sent, as the game
 * sends only what changed. SIGTERM or closing the window ends it. Built in
 * the release tree only; never installed.
 */
#include <SDL.h>
#include <stdlib.h>

static const Uint8 Green[3] = {0x55, 0xFF, 0x55};

static void fill(SDL_Window* window, const SDL_Rect* area, int black) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == NULL) return;
  const Uint32 colour =
      black ? SDL_MapRGB(surface->format, 0, 0, 0) : SDL_MapRGB(surface->format, Green[0], Green[1], Green[2]);
  SDL_FillRect(surface, area, colour);
  if (area == NULL)
    SDL_UpdateWindowSurface(window);
  else
    SDL_UpdateWindowSurfaceRects(window, area, 1);
}

/* The 64 x 16 cell of the picture holding window point (x, y). */
static SDL_Rect cell_at(SDL_Window* window, int x, int y) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  int scale = w / 640 < h / 480 ? w / 640 : h / 480;
  if (scale < 1) scale = 1;
  const int left = (w - 640 * scale) / 2, top = (h - 480 * scale) / 2;
  int cx = (x - left) / scale / 64, cy = (y - top) / scale / 16;
  cx = cx < 0 ? 0 : cx > 9 ? 9 : cx;
  cy = cy < 0 ? 0 : cy > 29 ? 29 : cy;
  const SDL_Rect cell = {left + cx * 64 * scale, top + cy * 16 * scale, 64 * scale, 16 * scale};
  return cell;
}

int main(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc == 3) {
    width = atoi(argv[1]);
    height = atoi(argv[2]);
  }
  if ((argc != 1 && argc != 3) || (argc == 3 && (width < 1 || width > 8192 || height < 1 || height > 8192))) {
    SDL_Log("usage: sdl_minimal [WIDTH HEIGHT] (1 to 8192 each)");
    return 2;
  }
  /* The game's own way to the screen: the platform's framebuffer, no texture. */
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Log("sdl_minimal: %s", SDL_GetError());
    return 1;
  }
  if (width == 0) {
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      const int by_width = (usable.w - 16) / 640, by_height = (usable.h - 64) / 480;
      scale = by_width < by_height ? by_width : by_height;
      if (scale < 1) scale = 1;
    }
    width = 640 * scale;
    height = 480 * scale;
  }
  SDL_Window* window = SDL_CreateWindow("sdl_minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE);
  if (window == NULL) {
    SDL_Log("sdl_minimal: %s", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  fill(window, NULL, 0);
  SDL_Event event;
  SDL_Rect pressed = {0, 0, 0, 0};
  int running = 1;
  while (running && SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) {
      running = 0;
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
      pressed = cell_at(window, event.button.x, event.button.y);
      fill(window, &pressed, 1);
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT && pressed.w > 0) {
      fill(window, &pressed, 0);
      pressed.w = 0;
    } else if (event.type == SDL_WINDOWEVENT &&
               (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      fill(window, NULL, 0);
      pressed.w = 0;
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
