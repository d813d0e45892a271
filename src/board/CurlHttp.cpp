/*
 * Carries out one blocking POST per call through libcurl. Post sets up a fresh handle and a
 * TTransfer on its stack. While curl_easy_perform runs, libcurl calls back into Take, which
 * gathers the answer, and Progress, which watches the caller's stop flag. Either can end the
 * transfer, and Post then turns the outcome into a status with a body or a one-line failure.
 */
#include "board/CurlHttp.h"

#include <curl/curl.h>

#include <mutex>

namespace BoardClient {
namespace {

struct TTransfer {
  std::string Body;
  bool TooLarge = false;
  const std::atomic<bool>* Stop = nullptr;
};

size_t Take(char* Data, size_t Size, size_t Count, void* User) {
  auto& T = *static_cast<TTransfer*>(User);
  const size_t Bytes = Size * Count;
  // The body never exceeds MaxAnswer, so the subtraction cannot wrap: with 60,000 bytes held,
  // 5,536 more fit and a piece of 6,000 is refused whole.
  if (Bytes > MaxAnswer - T.Body.size()) {
    T.TooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  T.Body.append(Data, Bytes);
  return Bytes;
}

int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& T = *static_cast<const TTransfer*>(User);
  // Anything but 0 makes libcurl give up with CURLE_ABORTED_BY_CALLBACK.
  return T.Stop != nullptr && T.Stop->load() ? 1 : 0;
}

class Curl : public Http {
 public:
  TAnswer Post(const std::string& Url, const std::string& Body, const std::atomic<bool>* Stop) override {
    TAnswer A;
    CURL* const C = curl_easy_init();
    if (C == nullptr) {
      A.Failure = "libcurl cannot start a request";
      return A;
    }
    TTransfer T;
    T.Stop = Stop;
    curl_slist* Headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // Threads of their own: no signals (the resolver's time-out among them).
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed back as its 3xx status, and the body is not sent on to another address.
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, RequestMs);
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, ConnectMs);
    curl_easy_setopt(C, CURLOPT_USERAGENT, "ringshot");
    curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers);
    curl_easy_setopt(C, CURLOPT_POST, 1L);
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, Body.data());
    // libcurl does not copy the body and would otherwise measure it with strlen, cutting binary
    // data at its first zero byte.
    curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Take);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &T);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, &T);
    // Progress calls are off by default; without this the stop flag would go unseen.
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
    char Error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, Error);
    const CURLcode R = curl_easy_perform(C);
    if (R == CURLE_OK) {
      // An HTTP error such as 404 also arrives here, as an answer: judging the status is left to
      // the caller.
      curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &A.Status);
      A.Body = std::move(T.Body);
    } else if (T.TooLarge) {
      A.Failure = "its answer is larger than " + std::to_string(MaxAnswer / 1024) + " KiB";
    } else if (R == CURLE_ABORTED_BY_CALLBACK) {
      A.Failure = "the request was dropped";
    } else {
      // libcurl does not fill the buffer for every error, hence the general text as a fallback.
      A.Failure = Error[0] != '\0' ? Error : curl_easy_strerror(R);
    }
    // The handle only points to the list, so it is freed after the transfer.
    curl_slist_free_all(Headers);
    curl_easy_cleanup(C);
    return A;
  }
};

}  // namespace

std::unique_ptr<Http> CurlHttp() {
  // Not thread-safe itself: once, before any request.
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_unique<Curl>();
}

}  // namespace BoardClient
