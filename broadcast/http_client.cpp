#include "broadcast/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// The oldest libcurl the program runs with: the one macOS 11, the Mac build's
// deployment target, ships (7.64.1). Anything newer is used only behind a
// version check here and, because a Mac may run an older libcurl than the
// headers it was built with, only where a refusal at run time is harmless.
// The Apple-target check compiles this file as if the headers were that old.

namespace tavi {

void BroadcastCancel::cancel() {
  std::lock_guard<std::mutex> lock(mu_);
  cancelled_ = true;
  if (wake_) wake_();
}

bool BroadcastCancel::cancelled() {
  std::lock_guard<std::mutex> lock(mu_);
  return cancelled_;
}

bool BroadcastCancel::attach(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mu_);
  if (cancelled_) return false;
  wake_ = std::move(wake);
  return true;
}

void BroadcastCancel::detach() {
  std::lock_guard<std::mutex> lock(mu_);
  wake_ = nullptr;
}

void initHttpClient() {
  // libcurl asks for this once per process before any other thread may call
  // it; the program never tears it down, as the fetcher lives to the end.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClientInfo httpClientInfo() {
  initHttpClient();
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  HttpClientInfo info;
  info.Version = v->version ? v->version : "";
  info.AsynchDNS = (v->features & CURL_VERSION_ASYNCHDNS) != 0;
#ifdef CURL_VERSION_THREADSAFE
  info.ThreadSafeInit = (v->features & CURL_VERSION_THREADSAFE) != 0;
#endif
  return info;
}

namespace {

struct BodySink {
  std::string body;
  std::size_t headerBytes = 0;
  bool tooLong = false;
};

// Stops the transfer at the first byte past the limit, whatever length the
// server announced. Any count other than `n` ends the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t n = size * count;
  if (n > kBroadcastBodyLimit - sink->body.size()) {
    sink->tooLong = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

// libcurl keeps every header and trailer line it receives until the request
// ends, so a server that never stops sending them would grow memory for as
// long as the time limit allows: they are counted, and stop the transfer
// past their own limit.
size_t countHeader(char*, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t n = size * count;
  if (n > kBroadcastHeaderLimit - sink->headerBytes) {
    sink->tooLong = true;
    return 0;
  }
  sink->headerBytes += n;
  return n;
}

// Only https, for the request and for any redirect libcurl might follow.
bool httpsOnly(CURL* h) {
#if LIBCURL_VERSION_NUM >= 0x075500
  CURLcode named = curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  if (named != CURLE_UNKNOWN_OPTION) {
    return named == CURLE_OK && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  }
  // Headers newer than the library: the bit masks below are what it knows.
#endif
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS)) == CURLE_OK;
#pragma GCC diagnostic pop
}

// A pipe whose read end wakes the transfer's wait: a cancel from another
// thread writes to it. (curl_multi_wakeup does this, but only from 7.68.)
struct WakePipe {
  int fds[2] = {-1, -1};
  WakePipe() {
    if (::pipe(fds) != 0) {
      fds[0] = fds[1] = -1;
      return;
    }
    for (int fd : fds) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  ~WakePipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool valid() const { return fds[0] >= 0; }
  void wake() const {
    char byte = 1;
    // A full pipe already wakes the wait; nothing more to do then.
    while (::write(fds[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
};

struct EasyHandle {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    if (h) curl_easy_cleanup(h);
    curl_slist_free_all(headers);
  }
};

struct MultiHandle {
  CURLM* m = curl_multi_init();
  ~MultiHandle() {
    if (m) curl_multi_cleanup(m);
  }
};

bool configure(EasyHandle& e, const std::string& url, const BroadcastClient& client, BodySink& sink) {
  CURL* h = e.h;
  for (const char* line : {"Accept: application/json", "Cache-Control: no-cache"}) {
    curl_slist* next = curl_slist_append(e.headers, line);
    if (!next) return false;
    e.headers = next;
  }
  bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, e.headers) == CURLE_OK && httpsOnly(h) &&
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kBroadcastTimeoutMS) == CURLE_OK &&
            // Signals are no way to time out on a thread that is not the
            // main one; the threaded resolver keeps the limit without them.
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, countHeader) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink) == CURLE_OK;
  if (!ok) return false;
#if LIBCURL_VERSION_NUM >= 0x075700
  // A cancelled request need not wait for a name lookup to finish. Older
  // libraries refuse the option and wait; that only slows the end.
  static_cast<void>(curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L));
#endif
  if (!client.CAFile.empty()) {
    // Only the given certificates: no default directory of authorities.
    ok = curl_easy_setopt(h, CURLOPT_CAINFO, client.CAFile.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (ok && !client.NoProxy.empty()) {
    ok = curl_easy_setopt(h, CURLOPT_NOPROXY, client.NoProxy.c_str()) == CURLE_OK;
  }
  return ok;
}

}  // namespace

bool placeholderAddress(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view rest = url.substr(scheme + 3);
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (auto port = host.rfind(':'); port != std::string_view::npos && host.find(']') == std::string_view::npos)
    host = host.substr(0, port);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string lower;
  for (char c : host) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  constexpr std::string_view kTld = "invalid";
  if (lower == kTld) return true;
  return lower.size() > kTld.size() && lower.compare(lower.size() - kTld.size(), kTld.size(), kTld) == 0 &&
         lower[lower.size() - kTld.size() - 1] == '.';
}

std::optional<BroadcastAnswer> broadcastGet(const std::string& url, const BroadcastClient& client) {
  if (placeholderAddress(url)) return std::nullopt;
  initHttpClient();
  EasyHandle easy;
  MultiHandle multi;
  BodySink sink;
  WakePipe wakePipe;
  if (!easy.h || !multi.m || !wakePipe.valid() || !configure(easy, url, client, sink)) return std::nullopt;
  if (curl_multi_add_handle(multi.m, easy.h) != CURLM_OK) return std::nullopt;

  // The multi interface lets a cancel from another thread break the wait at
  // once instead of at the next progress call.
  BroadcastCancel* cancel = client.Cancel.get();
  if (cancel && !cancel->attach([&wakePipe] { wakePipe.wake(); })) {
    curl_multi_remove_handle(multi.m, easy.h);
    return std::nullopt;
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi.m, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.m, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    if (cancel && cancel->cancelled()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_waitfd woken{};
    woken.fd = wakePipe.fds[0];
    woken.events = CURL_WAIT_POLLIN;
    // The pipe is always waited on, so the wait never returns early for
    // want of anything to watch (curl_multi_poll only came in 7.66).
    if (curl_multi_wait(multi.m, &woken, 1, 1000, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  if (cancel) cancel->detach();
  long status = 0;
  curl_easy_getinfo(easy.h, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi.m, easy.h);
  if (result != CURLE_OK || sink.tooLong) return std::nullopt;
  return BroadcastAnswer{status, std::move(sink.body)};
}

}  // namespace tavi
