// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/web_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <libwebsockets.h>
#include <malloc.h>
#include <net/if.h>
#include <netdb.h>
#include <openssl/x509_vfy.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "net/connect_failure.h"
#include "net/received_bytes.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kProtocolName[] = "trajekton";
constexpr size_t kMaxPathBytes = 64;
// Descriptors kept free below the process's limit: a connection that would take one of them is
// accepted and closed at once, so that the listening socket never stays readable with nothing
// able to take it (which spins), and the program keeps some for itself.
constexpr int kReserveDescriptors = 64;
// Once a second, while there are connections, one sweep looks at all their clocks (silence, the
// handshake's limit, the next ping): no timer a connection, whose sorted list costs more to keep
// than the sweep, and no wake-up at all without connections. And every frame a peer sends counts,
// control frames too: the library answers a ping by itself and says nothing of it, so the sweep
// sets the bytes the system has received on each against those its lines account for, and takes
// the rest as the smallest frames a client can send (two bytes and a mask).
constexpr lws_usec_t kSweepEveryUs = 1'000'000;
constexpr uint64_t kSmallestFrameBytes = 6;
// Once this much has been given back by peers that left, the heap returns it to the system.
constexpr size_t kTrimAfterBytes = size_t{8} << 20;

// What libwebsockets keeps for each server connection from its handshake on.
struct Session {
  int peer = 0;
  char path[kMaxPathBytes] = {};
  // A plain request's answer (the page, or why not), which lives as long as the link, and how much
  // of it is sent.
  const std::string* answer = nullptr;
  size_t answerBytesSent = 0;
  char address[INET6_ADDRSTRLEN + 4] = {};  // AddressKey's
  // An Origin refused (LinkLimits::originRefused), as the close's reason carries it: at most 123
  // bytes. Such a connection is no peer: it is closed at its first chance to write.
  char refusedOrigin[124] = {};
};

// A close frame with `status` and `reason` (at most 123 bytes), written at once from a write's
// callback that then ends the connection. The library sends no lws_close_reason once a write's
// callback ends the connection (it takes the socket for broken then): the other side saw no close
// frame, and a browser took the close for a lost connection. Its own writer of close frames is
// lws_write's opcode 4, which its header leaves unnamed.
constexpr auto kWriteClose = static_cast<lws_write_protocol>(4);
void SendClose(lws* wsi, int status, std::string_view reason) {
  unsigned char frame[LWS_PRE + 125];
  unsigned char* payload = frame + LWS_PRE;
  payload[0] = static_cast<unsigned char>(status >> 8);
  payload[1] = static_cast<unsigned char>(status & 0xFF);
  const size_t length = std::min<size_t>(reason.size(), 123);
  std::memcpy(payload + 2, reason.data(), length);
  lws_write(wsi, payload, length + 2, kWriteClose);
}

// A connection refused for its Origin (none other is without a peer when it may write), at its
// first chance to write: closed, told which origin. -1 ends the connection either way.
int CloseRefusedOrigin(lws* wsi, const Session* session) {
  if (session && session->refusedOrigin[0])
    SendClose(wsi, kOriginRefusedStatus, session->refusedOrigin);
  return -1;
}

// An answer goes out in pieces of this size, each when the connection can take it.
constexpr size_t kAnswerPieceBytes = 16384;

// The bytes a client's frame of `payload` bytes takes on the wire.
uint64_t FrameBytes(size_t payload) {
  return payload + (payload < 126 ? 6 : payload < 65536 ? 8 : 14);
}

// The process's limit on open descriptors now.
int DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 16;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// The numeric address of the socket's other end, "" when it has none.
std::string PeerAddress(int fd) {
  sockaddr_storage where{};
  socklen_t length = sizeof where;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) return {};
  char numeric[INET6_ADDRSTRLEN] = {};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&where), length, numeric, sizeof numeric, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return {};
  return numeric;
}

// An empty text fails too, so an empty message closes its connection. Bytes from 0x80 up fail
// whether char is signed (below ' ') or unsigned (above '~').
bool PrintableAscii(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The header's value, or "" when it is absent or longer than `max`.
std::string Header(lws* wsi, lws_token_indexes token, size_t max) {
  const int length = lws_hdr_total_length(wsi, token);
  if (length <= 0 || static_cast<size_t>(length) > max) return {};
  // One byte more than the value, for the NUL that lws_hdr_copy writes; the resize below takes it
  // off again.
  std::string value(static_cast<size_t>(length) + 1, '\0');
  if (lws_hdr_copy(wsi, value.data(), length + 1, token) < 0) return {};
  value.resize(static_cast<size_t>(length));
  return value;
}

class WebSocketLink final : public ServedLink {
 public:
  WebSocketLink(const LinkLimits& limits, std::function<void()> wake, bool server,
                bool served = false)
      : limits_(limits), wake_(std::move(wake)), server_(server) {
    if (served) {
      ownLoop_ = std::make_unique<uv_loop_t>();
      uv_loop_init(ownLoop_.get());
      loop_ = ownLoop_.get();
    }
  }
  ~WebSocketLink() override { Stop(); }
  WebSocketLink(const WebSocketLink&) = delete;
  WebSocketLink& operator=(const WebSocketLink&) = delete;

  bool Listen(const Endpoint& endpoint, int& port, std::string& error);
  void Connect(const WebSocketUrl& url);

  LinkEvent Next() override;
  void Send(int peer, const std::string& line) override;
  void Close(int peer) override;
  void Admit(int peer, bool trusted) override;
  bool Flushed() override { return unsent_ == 0; }
  void Serve(const Ending& ending) override;
  std::string AddressOf(int peer) override {
    const std::lock_guard lock(mutex_);
    const auto found = addresses_.find(peer);
    return found == addresses_.end() ? std::string() : found->second;
  }

  static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

 private:
  struct Connection {
    lws* wsi = nullptr;
    std::deque<std::string> outbox;
    size_t outBytes = 0;
    std::string partial;  // a message that comes in fragments
    bool closing = false;
    bool admitted = false;
    bool trusted = false;
    std::string why;  // why it closes, once that is known
    double tokens = 0.0;
    SteadyClock::time_point openedAt, lastIn, lastOut, tokensAt;
    std::string address;  // AddressKey's, a server's
    // Frames since the last sweep: the bytes received by then, those the frames seen since
    // account for, and the frames seen; and the frames' own budget.
    uint64_t wireBytes = 0, frameBytes = 0, frames = 0;
    double frameTokens = 0.0;
    SteadyClock::time_point framesAt;
  };
  // The sweep's timer, one for the whole link.
  struct Sweep {
    lws_sorted_usec_list_t sul{};  // first: the callback is given its address
    WebSocketLink* link = nullptr;
    bool scheduled = false;
  };
  struct Command {
    enum class Kind { kSend, kClose, kAdmit };
    Kind kind = Kind::kSend;
    int peer = 0;
    std::string line;
    bool trusted = false;
  };

  bool CreateContext(const lws_context_creation_info& base);
  void Start();
  void Stop();
  void Post(Command command);
  void Emit(LinkEvent event);
  // The service thread's side; each returns what the callback returns.
  int Filter(lws* wsi, Session* session);
  // The line for a connection that failed, from what the library said of it.
  std::string WhyNotConnected(const std::string& said) const;
  bool OriginAllowed(lws* wsi) const;
  // A plain HTTP request, and the pieces of its answer.
  int AnswerHttp(lws* wsi, Session& session, const char* uri);
  int SendAnswerPiece(lws* wsi, Session& session);
  // Whose connection it is: the socket's other end, or the client a trusted proxy names.
  std::string AddressOf(lws* wsi);
  void Forget(Connection& c);
  void ScheduleSweep();
  void SweepAll();
  void AuditFrames(Connection& c, SteadyClock::time_point now);
  // A server's connection through its handshake: a peer, or one refused for its Origin.
  int Established(lws* wsi, Session& session);
  int Opened(lws* wsi, int peer, std::string path, const std::string& address);
  int Received(lws* wsi, int peer, Connection& c, const void* in, size_t len);
  int Writable(Connection& c);
  bool WriteFront(Connection& c);
  void Tick(Connection& c, SteadyClock::time_point now);
  // Closes at once, with `why`, from outside the connection's own callbacks.
  void Kill(Connection& c, std::string why);
  void Closed(int peer, const char* fallbackWhy);
  void RunCommands();
  void Run(Command& command);
  Connection* Find(int peer);
  // Closes at once, with `why`, whatever is still queued: for a peer that broke a rule.
  int Refuse(Connection& c, std::string why);

  LinkLimits limits_;
  std::function<void()> wake_;
  bool server_ = false;
  // The owner's libuv loop, which runs the connections on the owner's thread (epoll, one wake-up
  // for what is ready); none: a thread of the link's own with the library's poll loop.
  uv_loop_t* loop_ = nullptr;
  std::unique_ptr<uv_loop_t> ownLoop_;
  // Serve's: the ending's descriptor watched, and a timer for the signals or the last lines.
  struct Watch {
    uv_poll_t ending{};
    uv_timer_t timer{};
    WebSocketLink* link = nullptr;
    const Ending* asked = nullptr;
    uint64_t stoppingAt = 0;
  };
  Watch watch_;
  void Look();
  void LookAtFlush();
  lws_protocols protocols_[2] = {};
  lws_context* context_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  std::atomic<long> unsent_ = 0;

  // The service thread's own (and the owner's before the thread starts).
  std::map<int, Connection> connections_;
  std::map<std::string, int> fromAddress_;  // a server's connections from each address
  size_t heldBytes_ = 0;                    // all connections' outboxes together
  size_t freedBytes_ = 0;                   // given back since the heap last returned memory
  int descriptorCeiling_ = 1 << 16;
  std::vector<unsigned char> writeBuffer_;  // a line with the library's room before it
  Sweep sweep_;
  int lastPeer_ = 0;
  WebSocketUrl url_;
  long certificateError_ = 0;  // the first of the server's certificate, X509_V_OK: none

  std::mutex mutex_;  // guards what follows
  std::deque<LinkEvent> events_;
  size_t eventBytes_ = 0;
  std::vector<Command> commands_;
  std::map<int, std::string> addresses_;  // AddressOf's
};

bool WebSocketLink::CreateContext(const lws_context_creation_info& base) {
  // A protocol list of 4.1 ends with a zeroed entry (it has no LWS_PROTOCOL_LIST_TERM).
  protocols_[0].name = kProtocolName;
  protocols_[0].callback = &WebSocketLink::Callback;
  protocols_[0].per_session_data_size = sizeof(Session);
  protocols_[0].rx_buffer_size = kMaxLineBytes + 1;
  protocols_[1] = lws_protocols{};
  lws_context_creation_info info = base;
  info.protocols = protocols_;
  info.user = this;
  info.gid = -1;
  info.uid = -1;
  // A handshake half done, or a connection that says nothing, is closed within seconds.
  info.timeout_secs = 5;
  info.keepalive_timeout = 5;
  info.timeout_secs_ah_idle = 5;
  info.connect_timeout_secs = 10;
  void* loops[1] = {loop_};
  if (loop_) {
    info.options |= LWS_SERVER_OPTION_LIBUV | LWS_SERVER_OPTION_UV_NO_SIGSEGV_SIGFPE_SPIN;
    info.foreign_loops = loops;
  }
  // As many as the process may open: below that the library would stop accepting by itself and
  // leave connections waiting; the reserve below it is this side's to keep (Callback).
  descriptorCeiling_ = DescriptorLimit() - kReserveDescriptors;
  info.fd_limit_per_thread = static_cast<unsigned>(DescriptorLimit());
  context_ = lws_create_context(&info);
  return context_ != nullptr;
}

// The system's word on why nothing can listen there, found by trying it: libwebsockets says only
// that it failed.
std::string WhyNotListening(const addrinfo* where, int port) {
  const int fd = socket(where->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  const int on = 1;
  // Without this, connections of an earlier server that linger on the port could make the trial
  // fail.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  std::string why;
  if (bind(fd, where->ai_addr, where->ai_addrlen) != 0 || listen(fd, 1) != 0)
    why = std::strerror(errno);
  // Must come before the context is created, which binds the same address itself.
  close(fd);
  (void)port;
  return why;
}

bool WebSocketLink::Listen(const Endpoint& endpoint, int& port, std::string& error) {
  const std::string shown = (endpoint.address.empty() ? std::string("*") : endpoint.address) + ":" +
                            std::to_string(endpoint.port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  hints.ai_family = endpoint.address.empty() ? AF_INET6 : AF_UNSPEC;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(endpoint.port);
  int status = getaddrinfo(endpoint.address.empty() ? nullptr : endpoint.address.c_str(),
                           service.c_str(), &hints, &found);
  if (status != 0 && endpoint.address.empty()) {
    hints.ai_family = AF_INET;  // a system without IPv6
    status = getaddrinfo(nullptr, service.c_str(), &hints, &found);
  }
  if (status != 0) {
    error = "cannot listen on " + shown + ": " + gai_strerror(status);
    return false;
  }
  char numeric[INET6_ADDRSTRLEN] = {};
  getnameinfo(found->ai_addr, found->ai_addrlen, numeric, sizeof numeric, nullptr, 0,
              NI_NUMERICHOST);
  const bool ipv4 = found->ai_family == AF_INET;
  const std::string why = WhyNotListening(found, endpoint.port);
  freeaddrinfo(found);
  if (!why.empty()) {
    error = "cannot listen on " + shown + ": " + why;
    return false;
  }
  lws_context_creation_info info{};
  info.port = endpoint.port;
  const std::string iface = numeric;
  info.iface = endpoint.address.empty() ? nullptr : iface.c_str();
  // Given an IPv4 address, the library must not make an IPv6 socket of it.
  info.options =
      LWS_SERVER_OPTION_FAIL_UPON_UNABLE_TO_BIND | (ipv4 ? LWS_SERVER_OPTION_DISABLE_IPV6 : 0);
  if (limits_.tls.Given()) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = limits_.tls.certificatePath.c_str();
    info.ssl_private_key_filepath = limits_.tls.keyPath.c_str();
    // HTTP/1.1 only: the page and the socket's upgrade are all this server answers.
    info.alpn = "http/1.1";
  }
  if (!CreateContext(info)) {
    error = "cannot listen on " + shown;
    return false;
  }
  port = lws_get_vhost_listen_port(lws_get_vhost_by_name(context_, "default"));
  Start();
  return true;
}

void WebSocketLink::Connect(const WebSocketUrl& url) {
  url_ = url;
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  if (url.secure) info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
  if (!CreateContext(info)) {
    Emit({LinkEvent::Kind::kClosed, 0, "the network library could not start"});
    return;
  }
  const std::string path = "/" + url.room;
  lws_client_connect_info connect{};
  connect.context = context_;
  connect.address = url_.host.c_str();
  connect.port = url.port;
  connect.path = path.c_str();
  connect.host = url_.host.c_str();
  connect.protocol = kProtocolName;
  // Verified as a browser would: the chain to a trusted authority, the name, the dates.
  connect.ssl_connection = url.secure ? LCCSCF_USE_SSL : 0;
  if (url.secure) connect.alpn = "http/1.1";
  connections_[0].openedAt = SteadyClock::now();
  connections_[0].admitted = true;
  if (!lws_client_connect_via_info(&connect) && connections_.count(0)) {
    connections_.erase(0);
    Emit({LinkEvent::Kind::kClosed, 0, WhyNotConnected("")});
    return;
  }
  Start();
}

void WebSocketLink::Start() {
  if (loop_) return;  // the owner runs its loop
  thread_ = std::thread([this] {
    while (!stopping_) lws_service(context_, 0);
  });
}

void WebSocketLink::Stop() {
  stopping_ = true;
  if (thread_.joinable()) {
    lws_cancel_service(context_);
    thread_.join();
  }
  if (context_) lws_context_destroy(context_);  // its callbacks see stopping_ and do nothing
  // On the owner's loop the library closes its connections and handles as the loop runs on:
  // their last callbacks must come while this link still is.
  // The library then needs its destroy called once more to free the context itself.
  if (context_ && loop_) {
    uv_run(loop_, UV_RUN_DEFAULT);
    lws_context_destroy(context_);
  }
  context_ = nullptr;
  if (ownLoop_) {
    uv_run(loop_, UV_RUN_DEFAULT);
    uv_loop_close(loop_);
  }
}

void WebSocketLink::LookAtFlush() {
  if (Flushed() ||
      uv_now(loop_) - watch_.stoppingAt >= static_cast<uint64_t>(watch_.asked->flushWithin.count()))
    uv_stop(loop_);
}

void WebSocketLink::Look() {
  if (watch_.stoppingAt || !watch_.asked->asked()) return;
  if (watch_.asked->stopping) watch_.asked->stopping();
  if (uv_is_active(reinterpret_cast<uv_handle_t*>(&watch_.ending))) uv_poll_stop(&watch_.ending);
  watch_.stoppingAt = uv_now(loop_) + 1;  // never 0
  uv_timer_stop(&watch_.timer);
  uv_timer_start(
      &watch_.timer, [](uv_timer_t* t) { static_cast<Watch*>(t->data)->link->LookAtFlush(); }, 0,
      10);
}

void WebSocketLink::Serve(const Ending& ending) {
  if (!loop_) return;
  watch_.link = this;
  watch_.asked = &ending;
  watch_.ending.data = watch_.timer.data = &watch_;
  uv_timer_init(loop_, &watch_.timer);
  if (ending.descriptor >= 0 && uv_poll_init(loop_, &watch_.ending, ending.descriptor) == 0) {
    uv_poll_start(&watch_.ending, UV_READABLE,
                  [](uv_poll_t* poll, int, int) { static_cast<Watch*>(poll->data)->link->Look(); });
  } else {
    uv_timer_start(
        &watch_.timer, [](uv_timer_t* t) { static_cast<Watch*>(t->data)->link->Look(); }, 100, 100);
  }
  uv_run(loop_, UV_RUN_DEFAULT);
  for (uv_handle_t* handle : {reinterpret_cast<uv_handle_t*>(&watch_.ending),
                              reinterpret_cast<uv_handle_t*>(&watch_.timer)})
    if (handle->loop && !uv_is_closing(handle)) uv_close(handle, nullptr);
}

LinkEvent WebSocketLink::Next() {
  const std::lock_guard lock(mutex_);
  if (events_.empty()) return {};
  LinkEvent event = std::move(events_.front());
  events_.pop_front();
  eventBytes_ -= event.text.size();
  if (event.kind == LinkEvent::Kind::kClosed) addresses_.erase(event.peer);
  return event;
}

void WebSocketLink::Post(Command command) {
  if (loop_) {
    Run(command);  // on the loop's own thread: at once
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  if (context_) lws_cancel_service(context_);
}

void WebSocketLink::Send(int peer, const std::string& line) {
  // Counted before it is posted; otherwise Flushed could be true while the line waits in
  // commands_.
  ++unsent_;
  Post({Command::Kind::kSend, peer, line, false});
}

void WebSocketLink::Close(int peer) {
  Post({Command::Kind::kClose, peer, "", false});
}

void WebSocketLink::Admit(int peer, bool trusted) {
  Post({Command::Kind::kAdmit, peer, "", trusted});
}

void WebSocketLink::Emit(LinkEvent event) {
  {
    const std::lock_guard lock(mutex_);
    eventBytes_ += event.text.size();
    events_.push_back(std::move(event));
  }
  // On a loop of the owner's, the owner takes the event now, inside this callback; what it does
  // then queues and asks for writes but calls back into nothing, so it never comes here again.
  if (wake_) wake_();
}

WebSocketLink::Connection* WebSocketLink::Find(int peer) {
  const auto it = connections_.find(peer);
  return it == connections_.end() || !it->second.wsi ? nullptr : &it->second;
}

void WebSocketLink::RunCommands() {
  std::vector<Command> commands;
  {
    const std::lock_guard lock(mutex_);
    commands.swap(commands_);
  }
  for (Command& command : commands) Run(command);
}

void WebSocketLink::Run(Command& command) {
  Connection* c = Find(command.peer);
  if (command.kind == Command::Kind::kSend) {
    if (!c || c->closing) {
      --unsent_;
      return;
    }
    c->outBytes += command.line.size();
    heldBytes_ += command.line.size();
    c->outbox.push_back(std::move(command.line));
    const bool full = limits_.maxHeldBytes && heldBytes_ > limits_.maxHeldBytes;
    if (c->outBytes > limits_.maxQueuedBytes || full) {
      Kill(*c,
           full ? "this side's memory for queues is full" : "it takes nothing that is sent to it");
      return;
    } else if (loop_ && c->outbox.size() == 1 && !lws_partial_buffered(c->wsi)) {
      // On the loop's own thread, a line for a connection with nothing waiting goes at once: the
      // socket takes it now, and asking for a write first costs two changes to the poll set and a
      // turn of the loop. What the socket cannot take the library keeps and sends as it can.
      if (WriteFront(*c)) return;
      Refuse(*c, "the connection broke");
    }
  } else if (!c) {
    return;
  } else if (command.kind == Command::Kind::kClose) {
    c->closing = true;
    if (c->why.empty()) c->why = "closed by this side";
  } else {
    c->admitted = true;
    c->trusted = command.trusted;
    if (c->trusted) c->tokens = limits_.trustedBurstLines;
  }
  lws_callback_on_writable(c->wsi);
}

int WebSocketLink::Refuse(Connection& c, std::string why) {
  if (c.why.empty() || !c.closing) c.why = std::move(why);
  c.closing = true;
  Forget(c);
  return -1;
}

// Drops what is queued for `c`, and once enough has been dropped since the last time, hands the
// heap's free memory back to the system: a relay that held a burst does not keep it.
void WebSocketLink::Forget(Connection& c) {
  unsent_ -= static_cast<long>(c.outbox.size());
  heldBytes_ -= std::min(heldBytes_, c.outBytes);
  freedBytes_ += c.outBytes + c.partial.capacity();
  std::deque<std::string>().swap(c.outbox);
  std::string().swap(c.partial);
  c.outBytes = 0;
  if (freedBytes_ >= kTrimAfterBytes) {
    freedBytes_ = 0;
    malloc_trim(0);
  }
}

std::string WebSocketLink::AddressOf(lws* wsi) {
  const std::string socketEnd = PeerAddress(lws_get_socket_fd(wsi));
  const auto& proxies = limits_.trustedProxies;
  if (std::find(proxies.begin(), proxies.end(), socketEnd) == proxies.end())
    return AddressKey(socketEnd);
  std::string named = Header(wsi, WSI_TOKEN_HTTP_X_REAL_IP, INET6_ADDRSTRLEN);
  if (named.empty()) {
    // The proxy adds the address it saw at the end; what comes before is the client's word.
    named = Header(wsi, WSI_TOKEN_X_FORWARDED_FOR, 1024);
    const size_t comma = named.rfind(',');
    if (comma != std::string::npos) named = named.substr(comma + 1);
    named.erase(0, named.find_first_not_of(' '));
  }
  const std::string key = AddressKey(named);
  return key.empty() ? AddressKey(socketEnd) : key;
}

int WebSocketLink::Filter(lws* wsi, Session* session) {
  const std::string address = AddressOf(wsi);
  int open = 0;
  int unadmitted = 0;
  int unadmittedThere = 0;
  for (const auto& [peer, c] : connections_) {
    if (!c.wsi) continue;
    ++open;
    unadmitted += !c.admitted;
    unadmittedThere += !c.admitted && c.address == address;
  }
  if (open >= limits_.maxPeers || unadmitted >= limits_.maxUnadmitted ||
      unadmittedThere >= limits_.maxUnadmittedPerAddress)
    return 1;
  const std::string path = Header(wsi, WSI_TOKEN_GET_URI, kMaxPathBytes - 1);
  if (path.empty()) return 1;
  if (limits_.connectionsPerAddress > 0 && !address.empty()) {
    const auto from = fromAddress_.find(address);
    if (from != fromAddress_.end() && from->second >= limits_.connectionsPerAddress) return 1;
  }
  std::memcpy(session->address, address.c_str(),
              std::min(address.size() + 1, sizeof session->address - 1));
  if (!OriginAllowed(wsi)) {
    std::string origin = Header(wsi, WSI_TOKEN_ORIGIN, 256);
    for (char& c : origin) c = c >= ' ' && c <= '~' ? c : '?';
    if (origin.empty()) origin = "?";  // too long to take; refused all the same
    if (limits_.originRefused) limits_.originRefused(origin);
    origin.resize(std::min(origin.size(), sizeof session->refusedOrigin - 1));
    std::memcpy(session->refusedOrigin, origin.c_str(), origin.size() + 1);
    return 0;
  }
  std::memcpy(session->path, path.c_str(), path.size() + 1);
  return 0;
}

std::string WebSocketLink::WhyNotConnected(const std::string& said) const {
  // OpenSSL's verification result, as the verification saw it or as the library names it by its
  // number; the person is told in words.
  constexpr std::string_view kVerifyResult = "X509_V_ERR = ";
  const size_t at = said.find(kVerifyResult);
  const long error = certificateError_         ? certificateError_
                     : at != std::string::npos ? std::atol(said.c_str() + at + kVerifyResult.size())
                                               : 0;
  if (url_.secure && error) return CertificateRefusal(url_.host, url_.port, error);
  const std::string where = "cannot connect to " + LinkText(url_);
  // A handshake that failed otherwise is most often a server without TLS; OpenSSL's own words
  // ("error:00000001:lib(0)...") tell a person nothing.
  if (url_.secure && said.find("SSL") != std::string::npos)
    return where + ": no TLS answered there (a server without it takes http://)";
  // The library's own words ("Unable to connect") say nothing of why. The attempt is short: a
  // program that ends meanwhile waits for this thread.
  constexpr int kAttemptMs = 2000;
  const ConnectFailure failure = WhyNoConnection(url_.host, url_.port, kAttemptMs);
  if (failure.noAddress)
    return "cannot find the address of " + url_.host + " (" + failure.why + ")";
  if (!failure.why.empty()) return where + ": " + failure.why;
  return where + (said.empty() ? "" : ": " + said);
}

bool WebSocketLink::OriginAllowed(lws* wsi) const {
  if (!limits_.checkOrigin || lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) <= 0) return true;
  const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN, 256);
  const auto& allowed = limits_.allowedOrigins;
  if (std::find(allowed.begin(), allowed.end(), origin) != allowed.end()) return true;
  // The page this server gave out, connecting back to where it came from. A browser names the
  // Host itself, so no other site's page can pass for it. Either scheme: behind a web server
  // that holds the certificate (nginx) the page came over HTTPS and the socket arrives plain.
  const std::string host = Header(wsi, WSI_TOKEN_HOST, 256);
  return limits_.page && !host.empty() &&
         (origin == "http://" + host || origin == "https://" + host);
}

int WebSocketLink::AnswerHttp(lws* wsi, Session& session, const char* uri) {
  static const std::string kNotFound = "not found\n";
  unsigned char buffer[LWS_PRE + 2048];
  unsigned char* start = buffer + LWS_PRE;
  unsigned char* p = start;
  unsigned char* end = buffer + sizeof buffer - 1;
  const WebPage* page = limits_.page.get();
  // Only a GET is answered in full; after anything else (which may be followed by a body) the
  // connection is closed.
  const bool get = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
  static const std::string kRelay = "a Trajekton relay\n";
  const bool found = page && uri && get && IsPagePath(uri);
  const bool relay = limits_.relay && uri && get && uri == kRelayPath;
  const bool unchanged = found && Header(wsi, WSI_TOKEN_HTTP_IF_NONE_MATCH, 256) == page->etag;
  session.answer = unchanged || !get ? nullptr
                   : found           ? &page->bytes
                   : relay           ? &kRelay
                                     : &kNotFound;
  session.answerBytesSent = 0;
  const auto header = [&](const char* name, const std::string& value) {
    return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                       reinterpret_cast<const unsigned char*>(value.data()),
                                       static_cast<int>(value.size()), &p, end) == 0;
  };
  const unsigned status = unchanged        ? HTTP_STATUS_NOT_MODIFIED
                          : found || relay ? HTTP_STATUS_OK
                                           : HTTP_STATUS_NOT_FOUND;
  bool written =
      lws_add_http_common_headers(wsi, status, found ? "text/html; charset=utf-8" : "text/plain",
                                  session.answer ? session.answer->size() : 0, &p, end) == 0 &&
      header("x-content-type-options:", "nosniff");
  // The page may be kept, but asked after each time (its ETag answers with 304 while it is the
  // same): a program of another version gives another page.
  if (found)
    written = written && header("etag:", page->etag) && header("cache-control:", "no-cache") &&
              header("content-security-policy:", page->securityPolicy) &&
              header("referrer-policy:", "no-referrer");
  if (!written || lws_finalize_write_http_header(wsi, start, &p, end) != 0) return -1;
  if (!get) return -1;
  if (!session.answer) return lws_http_transaction_completed(wsi) ? -1 : 0;
  lws_callback_on_writable(wsi);
  return 0;
}

int WebSocketLink::SendAnswerPiece(lws* wsi, Session& session) {
  if (!session.answer) return -1;
  const std::string& bytes = *session.answer;
  const size_t length = std::min(kAnswerPieceBytes, bytes.size() - session.answerBytesSent);
  std::vector<unsigned char> buffer(LWS_PRE + length);
  std::memcpy(buffer.data() + LWS_PRE, bytes.data() + session.answerBytesSent, length);
  session.answerBytesSent += length;
  const bool last = session.answerBytesSent == bytes.size();
  if (lws_write(wsi, buffer.data() + LWS_PRE, length,
                last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) < static_cast<int>(length))
    return -1;
  if (!last) {
    lws_callback_on_writable(wsi);
    return 0;
  }
  session.answer = nullptr;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int WebSocketLink::Established(lws* wsi, Session& session) {
  // Refused for its Origin: no peer of the owner's, closed at its first chance to write.
  if (session.refusedOrigin[0]) {
    lws_callback_on_writable(wsi);
    return 0;
  }
  session.peer = ++lastPeer_;
  return Opened(wsi, session.peer, session.path, session.address);
}

int WebSocketLink::Opened(lws* wsi, int peer, std::string path, const std::string& address) {
  Connection& c = connections_[peer];
  const auto now = SteadyClock::now();
  c.wsi = wsi;
  c.openedAt = c.lastIn = c.lastOut = c.tokensAt = now;
  c.tokens = limits_.burstLines;
  if (!server_) c.admitted = true;
  if (!address.empty()) ++fromAddress_[address];
  c.address = address;
  c.wireBytes = ReceivedBytes(lws_get_socket_fd(wsi));  // the handshake's
  c.frameTokens = limits_.burstLines * 2;
  c.framesAt = now;
  ScheduleSweep();
  if (!address.empty()) {
    const std::lock_guard lock(mutex_);
    addresses_[peer] = address;
  }
  Emit({LinkEvent::Kind::kOpened, peer, std::move(path)});
  return 0;
}

int WebSocketLink::Received(lws* wsi, int peer, Connection& c, const void* in, size_t len) {
  ++c.frames;
  c.frameBytes += FrameBytes(len);
  if (c.closing && c.outbox.empty()) return -1;
  if (lws_frame_is_binary(wsi)) return Refuse(c, "it sent a binary message");
  if (c.partial.size() + len > kMaxLineBytes) return Refuse(c, "it sent a line too long");
  c.partial.append(static_cast<const char*>(in), len);
  if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) > 0) return 0;
  std::string line = std::move(c.partial);
  c.partial.clear();
  const auto now = SteadyClock::now();
  c.lastIn = now;
  if (!PrintableAscii(line)) return Refuse(c, "it sent what is not a line of printable text");
  const double rate = c.trusted ? limits_.trustedLinesPerSecond : limits_.linesPerSecond;
  if (server_ && rate > 0.0) {
    const double burst = c.trusted ? limits_.trustedBurstLines : limits_.burstLines;
    const double seconds = std::chrono::duration<double>(now - c.tokensAt).count();
    c.tokens = std::min(burst, c.tokens + seconds * rate);
    c.tokensAt = now;
    c.tokens -= 1.0;
    if (c.tokens < 0.0) return Refuse(c, "it sent lines faster than allowed");
  }
  if (line == "ping") {
    ++unsent_;
    c.outbox.push_back("pong");
    lws_callback_on_writable(wsi);
    return 0;
  }
  if (line == "pong") return 0;
  if (c.closing) return 0;  // its lines no longer count
  bool overfull = false;
  {
    const std::lock_guard lock(mutex_);
    overfull = eventBytes_ > limits_.maxQueuedBytes;
  }
  if (overfull) return Refuse(c, "it sent more than this side could take");
  Emit({LinkEvent::Kind::kLine, peer, std::move(line)});
  return 0;
}

int WebSocketLink::Writable(Connection& c) {
  if (c.outbox.empty()) {
    if (!c.closing) return 0;
    SendClose(c.wsi, LWS_CLOSE_STATUS_NORMAL, "");
    return -1;
  }
  if (!WriteFront(c)) return Refuse(c, "the connection broke");
  if (!c.outbox.empty() || c.closing) lws_callback_on_writable(c.wsi);
  return 0;
}

// Hands `c`'s first line to the library; false when the connection broke.
bool WebSocketLink::WriteFront(Connection& c) {
  const std::string line = std::move(c.outbox.front());
  c.outbox.pop_front();
  c.outBytes -= std::min(c.outBytes, line.size());
  heldBytes_ -= std::min(heldBytes_, line.size());
  --unsent_;
  writeBuffer_.resize(LWS_PRE + line.size());
  std::memcpy(writeBuffer_.data() + LWS_PRE, line.data(), line.size());
  const int written = lws_write(c.wsi, writeBuffer_.data() + LWS_PRE, line.size(), LWS_WRITE_TEXT);
  c.lastOut = SteadyClock::now();
  return written >= static_cast<int>(line.size());
}

// A connection's clocks, looked at by the sweep: its silence, its handshake's limit, its ping.
void WebSocketLink::Tick(Connection& c, SteadyClock::time_point now) {
  if (now - c.lastIn > limits_.silentFor) {
    Kill(c, "silent for " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(limits_.silentFor).count()) +
                " s");
  } else if (!c.admitted && now - c.openedAt > limits_.admitWithin) {
    Kill(c, "it did not say who it is in time");
  } else if (now - c.lastOut >= limits_.pingEvery && c.outbox.empty()) {
    ++unsent_;
    c.outbox.push_back("ping");
    c.lastOut = now;  // due again a ping's time from now, whenever it goes
    lws_callback_on_writable(c.wsi);
  }
}

void WebSocketLink::Kill(Connection& c, std::string why) {
  Refuse(c, std::move(why));
  // Not by a write's callback: one may never come to a connection that takes nothing, or whose
  // pings keep the library's answers to them taking every chance to write.
  lws_set_timeout(c.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
}

void WebSocketLink::ScheduleSweep() {
  if (sweep_.scheduled || !context_) return;
  sweep_.link = this;
  sweep_.scheduled = true;
  lws_sul_schedule(
      context_, 0, &sweep_.sul,
      [](lws_sorted_usec_list_t* sul) {
        auto* sweep = reinterpret_cast<Sweep*>(sul);
        sweep->scheduled = false;
        if (sweep->link->stopping_) return;
        sweep->link->SweepAll();
        if (!sweep->link->connections_.empty()) sweep->link->ScheduleSweep();
      },
      kSweepEveryUs);
}

void WebSocketLink::SweepAll() {
  const auto now = SteadyClock::now();
  for (auto& [peer, c] : connections_) {
    if (!c.wsi || c.closing) continue;
    if (server_) AuditFrames(c, now);
    if (!c.closing) Tick(c, now);
  }
}

// A peer's frames against its budget of twice its lines' (a trusted peer's lines have their own
// budget: its control frames alone count); one past it is closed.
void WebSocketLink::AuditFrames(Connection& c, SteadyClock::time_point now) {
  const uint64_t wire = ReceivedBytes(lws_get_socket_fd(c.wsi));
  const uint64_t arrived = wire > c.wireBytes ? wire - c.wireBytes : 0;
  const uint64_t unexplained = arrived > c.frameBytes ? arrived - c.frameBytes : 0;
  const uint64_t frames = unexplained / kSmallestFrameBytes + (c.trusted ? 0 : c.frames);
  c.wireBytes = wire;
  c.frameBytes = c.frames = 0;
  const double seconds = std::chrono::duration<double>(now - c.framesAt).count();
  c.framesAt = now;
  const double burst = limits_.burstLines * 2;
  c.frameTokens = std::min(burst, c.frameTokens + seconds * limits_.linesPerSecond * 2);
  c.frameTokens -= static_cast<double>(frames);
  if (c.frameTokens < 0.0) Kill(c, "it sent frames faster than allowed");
}

void WebSocketLink::Closed(int peer, const char* fallbackWhy) {
  const auto it = connections_.find(peer);
  if (it == connections_.end()) return;
  std::string why = it->second.why.empty() ? fallbackWhy : it->second.why;
  Forget(it->second);
  if (!it->second.address.empty()) {
    const auto from = fromAddress_.find(it->second.address);
    if (from != fromAddress_.end() && --from->second <= 0) fromAddress_.erase(from);
  }
  connections_.erase(it);
  Emit({LinkEvent::Kind::kClosed, peer, std::move(why)});
}

int WebSocketLink::Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                            size_t len) {
  auto* self = static_cast<WebSocketLink*>(lws_context_user(lws_get_context(wsi)));
  if (!self || self->stopping_) return 0;
  if (reason == LWS_CALLBACK_OPENSSL_PERFORM_SERVER_CERT_VERIFICATION) {
    // OpenSSL's verdict stands; only why it failed is kept, to be told in words.
    if (!len && !self->certificateError_)
      self->certificateError_ = X509_STORE_CTX_get_error(static_cast<X509_STORE_CTX*>(user));
    return 0;
  }
  auto* session = static_cast<Session*>(user);
  const int peer = self->server_ ? (session ? session->peer : 0) : 0;
  Connection* c = peer || !self->server_ ? self->Find(peer) : nullptr;
  switch (reason) {
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
      self->RunCommands();
      return 0;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return self->Filter(wsi, session);
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION:
      // The new descriptor is the lowest free one: past the ceiling only the reserve is left.
      return static_cast<int>(reinterpret_cast<lws_intptr_t>(in)) >= self->descriptorCeiling_;
    case LWS_CALLBACK_ESTABLISHED:
      return self->Established(wsi, *session);
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      return self->Opened(wsi, 0, "", "");
    case LWS_CALLBACK_RECEIVE:
    case LWS_CALLBACK_CLIENT_RECEIVE:
      return c ? self->Received(wsi, peer, *c, in, len) : -1;
    case LWS_CALLBACK_SERVER_WRITEABLE:
    case LWS_CALLBACK_CLIENT_WRITEABLE:
      return c ? self->Writable(*c) : CloseRefusedOrigin(wsi, session);
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
      if (c && c->why.empty()) c->why = "closed by the other side";
      return 0;
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_CLIENT_CLOSED:
      self->Closed(peer, "the connection was lost");
      return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
      const std::string said = in && len ? std::string(static_cast<const char*>(in), len) : "";
      std::string why = self->WhyNotConnected(said);
      if (self->connections_.count(0)) self->connections_[0].why = why;
      self->Closed(0, why.c_str());
      return 0;
    }
    case LWS_CALLBACK_HTTP:
      return session ? self->AnswerHttp(wsi, *session, static_cast<const char*>(in)) : -1;
    case LWS_CALLBACK_HTTP_WRITEABLE:
      return session ? self->SendAnswerPiece(wsi, *session) : -1;
    default:
      return 0;
  }
}

}  // namespace

std::unique_ptr<Link> ListenWebSocket(const Endpoint& endpoint, const LinkLimits& limits,
                                      std::function<void()> wake, int& port, std::string& error) {
  // The library's log level is one for the whole process; 0 silences it.
  lws_set_log_level(0, nullptr);
  auto link = std::make_unique<WebSocketLink>(limits, std::move(wake), true);
  if (!link->Listen(endpoint, port, error)) return nullptr;
  return link;
}

std::unique_ptr<ServedLink> ListenWebSocketServed(const Endpoint& endpoint,
                                                  const LinkLimits& limits,
                                                  std::function<void()> wake, int& port,
                                                  std::string& error) {
  lws_set_log_level(0, nullptr);
  auto link = std::make_unique<WebSocketLink>(limits, std::move(wake), true, true);
  if (!link->Listen(endpoint, port, error)) return nullptr;
  return link;
}

std::string AddressToJoin(const Endpoint& listening) {
  const std::string& given = listening.address;
  // The wildcard addresses mean "every interface" to a listener and name no machine to a guest.
  if (!given.empty() && given != "0.0.0.0" && given != "::") return given;
  std::string found = "localhost";
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return found;
  for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
    // An interface may have no address at all, so the pointer is checked before its family. Only
    // IPv4 addresses are considered.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
        !(i->ifa_flags & IFF_UP))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
      found = text;
      break;
    }
  }
  freeifaddrs(interfaces);
  return found;
}

std::unique_ptr<Link> ConnectWebSocket(const WebSocketUrl& url, const LinkLimits& limits,
                                       std::function<void()> wake) {
  lws_set_log_level(0, nullptr);
  auto link = std::make_unique<WebSocketLink>(limits, std::move(wake), false);
  // Never gives nullptr: a failure comes as a kClosed event. If it happens at once, `wake` is
  // called on the caller's thread before the link is returned.
  link->Connect(url);
  return link;
}
