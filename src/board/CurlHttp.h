// The board's requests through libcurl.
#pragma once

#include <memory>

#include "board/BoardHttp.h"

namespace BoardClient {

std::unique_ptr<Http> CurlHttp();

}  // namespace BoardClient
