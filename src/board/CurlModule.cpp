// The entry of ringshot-board.so: the program loads libcurl only to play for
// a board.
#include "board/CurlHttp.h"

extern "C" __attribute__((visibility("default"))) BoardClient::Http* ringshot_board_http() {
  return BoardClient::CurlHttp().release();
}
