/* The least an SDL program does to show a picture, for side-by-side
 * measurements against the game (tools/measure/startup.py, x11_probe):
 * a window of the game's first size (640 x 480 times the largest whole
 * factor that fits the usable screen), filled with light green on SDL's
 * window surface as the game draws; while the left button is down, black.
 * SIGTERM or closing the window ends it. Built in the release tree only;
 * never installed.
 */
#include <SDL.h>

static void fill(SDL_Window *window, Uint8 g) {
  SDL_Surface *surface = SDL_GetWindowSurface(window);
  if (surface == NULL) return;
  SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, g == 0 ? 0 : 0x55, g, g == 0 ? 0 : 0x55));
  SDL_UpdateWindowSurface(window);
}

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  /* The game's own way to the screen: the platform's framebuffer, no texture. */
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Log("sdl_minimal: %s", SDL_GetError());
    return 1;
  }
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    const int by_width = (usable.w - 16) / 640, by_height = (usable.h - 64) / 480;
    scale = by_width < by_height ? by_width : by_height;
    if (scale < 1) scale = 1;
  }
  SDL_Window *window = SDL_CreateWindow("sdl_minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        640 * scale, 480 * scale, SDL_WINDOW_RESIZABLE);
  if (window == NULL) {
    SDL_Log("sdl_minimal: %s", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  fill(window, 0xFF);
  SDL_Event event;
  int running = 1;
  while (running && SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) running = 0;
    else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) fill(window, 0);
    else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) fill(window, 0xFF);
    else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) fill(window, 0xFF);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
