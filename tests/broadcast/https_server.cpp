/*
 * Makes a throwaway authority and server certificates with OpenSSL once per test program, then
 * runs a local server on a background thread that takes one connection at a time. For each
 * connection it completes the TLS handshake unless the server is plain HTTP, reads the request
 * head up to the blank line, records it under mu_ and wakes waitForRequests, then hands an
 * Exchange to the test's handler. The destructor sets stopping_ under the same lock and notifies,
 * which ends both the accept loop and any handler sleeping in pause, and only then joins the
 * thread and frees the listener and context.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace tavi::testing {
namespace {

// These are raw OpenSSL pointers with no owner; only the two authorities are freed, in the
// Certificates constructor.
struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// The issuer and subject are set on the context so that "hash" and "keyid:always" can derive key
// identifiers; X509_add_ext stores its own copy, so ours is freed.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// An authority when `issuer` is null (self-signed), else a server
// certificate for `altName` signed by `issuer`.
KeyAndCert makeCertificate(const char* commonName, const KeyAndCert* issuer, const char* altName) {
  // Each certificate made in the program gets the next serial number.
  static long serial = 1;
  KeyAndCert out;
  out.key = EVP_EC_gen("P-256");
  check(out.key != nullptr, "key");
  X509* x = X509_new();
  // Version value 2 means X.509 v3, which extensions need.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  // Valid from an hour ago for a week, so small clock differences do not reject it.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7 * 24 * 3600);
  X509_set_pubkey(x, out.key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed authority is its own issuer, so its issuer name equals its subject.
  X509* issuerCert = issuer ? issuer->cert : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuerCert));
  addExtension(x, issuerCert, NID_subject_key_identifier, "hash");
  addExtension(x, issuerCert, NID_authority_key_identifier, "keyid:always");
  if (issuer) {
    addExtension(x, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, issuerCert, NID_key_usage, "critical,digitalSignature");
    addExtension(x, issuerCert, NID_ext_key_usage, "serverAuth");
    addExtension(x, issuerCert, NID_subject_alt_name, altName);
  } else {
    addExtension(x, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  check(X509_sign(x, issuer ? issuer->key : out.key, EVP_sha256()) > 0, "sign");
  out.cert = x;
  return out;
}

// Made once per test program; lives until it ends.
struct Certificates {
  TempDir dir;
  std::string authorityFile;
  KeyAndCert loopback, wrongHost, unknownIssuer;

  // Only the trusted authority is written to the PEM file; the stranger signs unknownIssuer so
  // that it chains to nothing the client trusts. Both authorities are freed once their
  // certificates are signed.
  Certificates() {
    KeyAndCert trusted = makeCertificate("TaVi test authority", nullptr, nullptr);
    KeyAndCert stranger = makeCertificate("Unknown authority", nullptr, nullptr);
    loopback = makeCertificate("127.0.0.1", &trusted, "IP:127.0.0.1");
    wrongHost = makeCertificate("wrong.example", &trusted, "DNS:wrong.example");
    unknownIssuer = makeCertificate("127.0.0.1", &stranger, "IP:127.0.0.1");
    authorityFile = dir / "authority.pem";
    FILE* f = std::fopen(authorityFile.c_str(), "w");
    check(f != nullptr, "authority file");
    PEM_write_X509(f, trusted.cert);
    std::fclose(f);
    for (KeyAndCert* authority : {&trusted, &stranger}) {
      X509_free(authority->cert);
      EVP_PKEY_free(authority->key);
    }
  }
};

// Allocated once and never deleted, so the certificates stay valid for every server until the
// program exits; a function-local static is created once, even with several threads.
Certificates& certificates() {
  static Certificates* c = new Certificates();
  return *c;
}

const KeyAndCert& identity(Identity id) {
  switch (id) {
    case Identity::Loopback:
      return certificates().loopback;
    case Identity::WrongHost:
      return certificates().wrongHost;
    case Identity::UnknownIssuer:
      return certificates().unknownIssuer;
    case Identity::PlainHTTP:
      break;
  }
  // Also reached for PlainHTTP, though the constructor never asks for an identity in that case.
  return certificates().loopback;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 500:
      return "Internal Server Error";
    default:
      // Any other code gets a generic phrase, e.g. 404 gives "HTTP/1.1 404 Status".
      return "Status";
  }
}

}  // namespace

const std::string& trustedAuthorityFile() { return certificates().authorityFile; }

BroadcastClient testClient() {
  BroadcastClient c;
  c.CAFile = trustedAuthorityFile();
  c.NoProxy = "*";
  return c;
}

// Example: answer(200, "{}") gives the status line, then Content-Type, "Content-Length: 2" and
// "Connection: close", then a blank line and "{}"; extraHeaders must end each header with its own
// CRLF.
std::string answer(int status, std::string_view body, std::string_view extraHeaders) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n";
  out += extraHeaders;
  out += "\r\n";
  out += body;
  return out;
}

int Exchange::read(char* buf, int size) {
  if (!ssl_) return static_cast<int>(::recv(fd_, buf, static_cast<std::size_t>(size), 0));
  return SSL_read(static_cast<SSL*>(ssl_), buf, size);
}

bool Exchange::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Partial writes are repeated until all bytes are gone; MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE on plain sockets.
    int n = ssl_ ? SSL_write(static_cast<SSL*>(ssl_), bytes.data(), static_cast<int>(bytes.size()))
                 : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// True when the whole wait passed; false as soon as the destructor sets stopping_.
bool Exchange::pause(std::chrono::milliseconds d) { return server_.waitStopping(d); }

HttpsServer::HttpsServer(Handler handler, Identity id) : handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not kill the test program.
  ::signal(SIGPIPE, SIG_IGN);
  plain_ = id == Identity::PlainHTTP;
  if (!plain_) {
    const KeyAndCert& kc = identity(id);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    check(ctx != nullptr, "context");
    // Both objects belong to the certificates that live until exit.
    check(SSL_CTX_use_certificate(ctx, kc.cert) == 1 && SSL_CTX_use_PrivateKey(ctx, kc.key) == 1, "identity");
    ctx_ = ctx;
  }

  // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname reads into
  // port_.
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listen_, 16) == 0,
        "listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, so run sees every field already set.
  thread_ = std::thread([this] { run(); });
}

HttpsServer::~HttpsServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joined before listen_ and the context are released, since run and serve still use them;
  // SSL_CTX_free does nothing for the null context of plain HTTP.
  thread_.join();
  ::close(listen_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::url() const {
  return (plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_);
}

std::vector<std::string> HttpsServer::requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::size_t HttpsServer::requestCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

bool HttpsServer::waitForRequests(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

bool HttpsServer::waitStopping(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mu_);
  // Inverted so that true means the time ran out without a stop.
  return !changed_.wait_for(lock, d, [this] { return stopping_; });
}

void HttpsServer::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
    }
    pollfd p{listen_, POLLIN, 0};
    // The 20 ms poll limit bounds how long a stop takes to be noticed when no client is
    // connecting.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Ten-second limits on socket reads and writes keep a silent client from blocking this loop
    // indefinitely.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Connections are served one after another, so a handler that pauses keeps later clients
    // waiting in the backlog.
    serve(fd);
    ::close(fd);
  }
}

void HttpsServer::serve(int fd) {
  SSL* ssl = nullptr;
  if (!plain_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
  }
  // A failed handshake, such as a client rejecting the certificate, records no request.
  if (!ssl || SSL_accept(ssl) == 1) {
    Exchange exchange(ssl, fd, *this);
    char buf[4096];
    // Reads until the blank line ending the head or 64 KiB; bytes past the blank line may stay in
    // head_.
    while (exchange.head_.find("\r\n\r\n") == std::string::npos && exchange.head_.size() < 65536) {
      int n = exchange.read(buf, sizeof buf);
      if (n <= 0) break;
      exchange.head_.append(buf, static_cast<std::size_t>(n));
    }
    if (exchange.head_.find("\r\n\r\n") != std::string::npos) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(exchange.head_);
      }
      changed_.notify_all();
      handler_(exchange);
      // Sends the TLS close alert before the socket is closed.
      if (ssl) SSL_shutdown(ssl);
    }
  }
  // Clears errors left by a failed handshake so they do not affect the next connection; SSL_free
  // does nothing for null.
  ERR_clear_error();
  SSL_free(ssl);
}

}  // namespace tavi::testing
