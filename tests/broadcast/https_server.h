// A small HTTPS server on 127.0.0.1 for the fetch tests, with certificates
// made at test time: a test authority the client trusts, and server
// identities signed by it (or by an authority nobody trusts).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "broadcast/http_client.h"

namespace tavi::testing {

enum class Identity {
  Loopback,       // for 127.0.0.1, signed by the trusted authority
  WrongHost,      // for another host name, signed by the trusted authority
  UnknownIssuer,  // for 127.0.0.1, signed by an authority the client does not trust
  PlainHTTP       // no TLS at all: the same server speaking plain HTTP
};

// PEM file of the one authority tests trust.
const std::string& trustedAuthorityFile();

// What tests give the manager: trust only the test authority, no proxy.
BroadcastClient testClient();

// One accepted connection, after the request head has been read.
class Exchange {
 public:
  const std::string& head() const { return head_; }
  // Sends bytes; false once the client is gone or the server stops.
  bool send(std::string_view bytes);
  // Waits up to `d`; false when the server is stopping.
  bool pause(std::chrono::milliseconds d);

 private:
  friend class HttpsServer;
  Exchange(void* ssl, int fd, class HttpsServer& server) : ssl_(ssl), fd_(fd), server_(server) {}
  int read(char* buf, int size);
  void* ssl_;  // null for plain HTTP
  int fd_;
  HttpsServer& server_;
  std::string head_;
};

// A whole HTTP/1.1 answer that closes the connection.
std::string answer(int status, std::string_view body, std::string_view extraHeaders = "");

class HttpsServer {
 public:
  using Handler = std::function<void(Exchange&)>;
  explicit HttpsServer(Handler handler, Identity identity = Identity::Loopback);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // "https://127.0.0.1:<port>" ("http://" for plain HTTP)
  std::string url() const;
  int port() const { return port_; }
  // Request heads received so far (connections whose handshake succeeded).
  std::vector<std::string> requests();
  std::size_t requestCount();
  // Waits until at least `n` requests arrived; false after `limit`.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds limit);

 private:
  friend class Exchange;
  void run();
  void serve(int fd);
  bool waitStopping(std::chrono::milliseconds d);

  Handler handler_;
  void* ctx_ = nullptr;
  bool plain_ = false;
  int listen_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace tavi::testing
