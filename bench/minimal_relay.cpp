// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for the relay's figures: the least a libwebsockets program can do to forward the same
// lines, in one thread with the library's own loop. A connection at "/" that says "open" is a
// host and is told "room N"; one at "/N" is that room's guest; each line goes to the other side of
// its room as it came, with nothing checked. Prints its port; runs until killed.
#include <libwebsockets.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Peer {
  lws* wsi = nullptr;
  int other = -1;  // the index of the other side of its room
  std::deque<std::string> out;
};

struct Session {
  int index = -1;
};

std::vector<Peer> peers;

void Queue(int index, std::string line) {
  if (index < 0 || !peers[index].wsi) return;
  peers[index].out.push_back(std::move(line));
  lws_callback_on_writable(peers[index].wsi);
}

int Write(Peer& peer) {
  if (peer.out.empty()) return 0;
  std::string line = std::move(peer.out.front());
  peer.out.pop_front();
  std::vector<unsigned char> buffer(LWS_PRE + line.size());
  std::memcpy(buffer.data() + LWS_PRE, line.data(), line.size());
  if (lws_write(peer.wsi, buffer.data() + LWS_PRE, line.size(), LWS_WRITE_TEXT) < 0) return -1;
  if (!peer.out.empty()) lws_callback_on_writable(peer.wsi);
  return 0;
}

void Opened(lws* wsi, Session* session) {
  char path[64] = {};
  lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_GET_URI);
  session->index = static_cast<int>(peers.size());
  peers.push_back({wsi, -1, {}});
  if (path[1] == '\0') return;  // a host
  const int host = std::atoi(path + 1);
  if (host < 0 || host >= session->index) return;
  peers[host].other = session->index;
  peers[session->index].other = host;
}

void Heard(Session* session, const char* in, size_t len) {
  Peer& peer = peers[session->index];
  std::string line(in, len);
  if (peer.other < 0 && line == "open") {
    Queue(session->index, "room " + std::to_string(session->index));
    return;
  }
  Queue(peer.other, std::move(line));
}

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto* session = static_cast<Session*>(user);
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
      Opened(wsi, session);
      return 0;
    case LWS_CALLBACK_RECEIVE:
      Heard(session, static_cast<const char*>(in), len);
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
      return Write(peers[session->index]);
    case LWS_CALLBACK_CLOSED:
      if (session->index >= 0) peers[session->index] = Peer{};
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int main() {
  lws_set_log_level(0, nullptr);
  lws_protocols protocols[2] = {};
  protocols[0].name = "trajekton";
  protocols[0].callback = Callback;
  protocols[0].per_session_data_size = sizeof(Session);
  protocols[0].rx_buffer_size = 512;
  lws_context_creation_info info{};
  info.port = 0;
  info.iface = "127.0.0.1";
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
  info.protocols = protocols;
  info.gid = -1;
  info.uid = -1;
  lws_context* context = lws_create_context(&info);
  if (!context) return 1;
  std::printf("ws://127.0.0.1:%d\n",
              lws_get_vhost_listen_port(lws_get_vhost_by_name(context, "default")));
  std::fflush(stdout);
  for (;;) lws_service(context, 0);
}
