// The one HTTPS request the program makes: the owner-broadcast feed, fetched
// with libcurl on the fetcher thread (tests call it from their own threads).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavi {

// Lets one thread abort the request another thread has in flight, and keeps
// any later request from starting. Safe to use from any thread.
class BroadcastCancel {
 public:
  void cancel();
  bool cancelled();

  // Used by the request: while it runs, `wake` breaks its wait at once.
  // Answers false (and registers nothing) when already cancelled.
  bool attach(std::function<void()> wake);
  void detach();

 private:
  std::mutex mu_;
  bool cancelled_ = false;
  std::function<void()> wake_;
};

// The HTTP client configuration a refresh starts from; the refresh adds the
// time limit, the redirect policy and the headers itself.
struct BroadcastClient {
  // Certificates to trust instead of the system's; empty: the system's.
  std::string CAFile;
  // Hosts reached without the environment's proxy ("*": all); empty: the
  // client's default.
  std::string NoProxy;
  // Shared with whoever may need to stop a refresh early; may be null.
  std::shared_ptr<BroadcastCancel> Cancel;
};

struct BroadcastAnswer {
  long Status = 0;
  std::string Body;
};

// The feed request's own limits.
inline constexpr long kBroadcastTimeoutMS = 6000;
inline constexpr std::size_t kBroadcastBodyLimit = 16384;
// Every header and trailer line of the answer together, status lines
// included: a feed's are a few hundred bytes.
inline constexpr std::size_t kBroadcastHeaderLimit = 16384;

// GET `url` over https only, redirects returned as the answer, with the two
// feed headers, at most kBroadcastTimeoutMS for the whole exchange, a body
// of at most kBroadcastBodyLimit bytes and headers and trailers of at most
// kBroadcastHeaderLimit. Nothing on a transport error, a time-out, a longer
// body, longer headers or a cancel.
std::optional<BroadcastAnswer> broadcastGet(const std::string& url, const BroadcastClient& client);

// Whether `url` (an https base address or a whole URL) names a host under
// ".invalid", a name that never resolves: the build's stand-in for a service
// it was not given. Such an address is never asked for, nor looked up.
bool placeholderAddress(std::string_view url);

// libcurl's process-wide set-up; done once, before any thread uses libcurl.
void initHttpClient();

// What the linked libcurl offers, for the record: its version and whether it
// resolves names off the calling thread (so a time limit covers resolving
// without signals).
struct HttpClientInfo {
  std::string Version;
  bool AsynchDNS = false;
  bool ThreadSafeInit = false;
};
HttpClientInfo httpClientInfo();

}  // namespace tavi
