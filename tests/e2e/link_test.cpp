// SPDX-License-Identifier: GPL-2.0-or-later
// The listening program's port answers browsers too, shown with the relay (which needs no
// display): the page with its headers for the paths of rooms, 404 for anything else, the socket
// on the same port with the page's own origin let in; and without a page, programs still play.

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_window.h"
#include "raw_web_socket.h"

namespace e2e {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoConnection = 7;
constexpr int kExitRefused = 8;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The close frame's payload of a connection refused for its Origin: 4003, then the origin.
std::string OriginRefusal(const std::string& origin) {
  return std::string("\x0f\xa3") + origin;
}

constexpr char kPage[] = "<!DOCTYPE html><html><style>b{}</style><script>go()</script></html>\n";

struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

HttpAnswer Request(int port, const std::string& method, const std::string& path,
                   const std::string& headers = "") {
  RawWebSocket connection;
  HttpAnswer answer;
  if (!connection.Connect(port)) return answer;
  const std::string text =
      connection.Exchange(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                              "Connection: close\r\n\r\n",
                          10000ms);
  const size_t end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::stoi(text.substr(9, 3));
  answer.body = text.substr(end + 4);
  for (size_t at = text.find("\r\n") + 2; at < end;) {
    const size_t next = text.find("\r\n", at);
    const std::string line = text.substr(at, next - at);
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    at = next + 2;
  }
  return answer;
}

class Link : public ::testing::Test {
 protected:
  GameProcess& Start(const std::vector<std::string>& args,
                     const std::vector<std::string>& prefix = {}, Env env = {}) {
    env.emplace_back("HOME", dir_.path());
    const std::string dir = dir_.path() + "/" + std::to_string(processes_.size());
    mkdir(dir.c_str(), 0755);
    processes_.push_back(std::make_unique<GameProcess>(dir, env, args, std::vector<int>{}, prefix));
    return *processes_.back();
  }
  // The port in the first line the process writes, its link (`scheme`://127.0.0.1:PORT); -1 when
  // none came.
  int PortOf(GameProcess& process, const std::string& scheme) {
    std::string out;
    WaitFor(
        [&] {
          out = process.Stdout();
          return out.find('\n') != std::string::npos;
        },
        10000ms);
    const size_t colon = out.rfind(':', out.find('\n'));
    return out.rfind(scheme + "://127.0.0.1:", 0) == 0 ? std::stoi(out.substr(colon + 1)) : -1;
  }
  std::string PagePath() {
    const std::string path = dir_.path() + "/page.html";
    std::ofstream(path) << kPage;
    return path;
  }

  TempDir dir_;
  std::vector<std::unique_ptr<GameProcess>> processes_;
};

TEST_F(Link, TheRelaysPortGivesThePageAtRoomsPathsAnd404ForAllElse) {
  GameProcess& relay = Start({"--relay", "127.0.0.1:0", "--page", PagePath()});
  const int port = PortOf(relay, "http");
  ASSERT_GT(port, 0) << relay.Stderr();
  struct Case {
    std::string method;
    std::string path;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", "/", 200},
      {"GET", "/k3m9x2qa", 200},
      {"GET", "/K3M9X2QA", 200},
      {"GET", "/watch/k3m9x2qa", 200},
      {"GET", "/favicon.ico", 404},
      {"GET", "/k3m9x2qa/x", 404},
      {"GET", "/trajekton.html", 404},
      {"POST", "/", 404},
  };
  std::string etag;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    HttpAnswer answer = Request(port, c.method, c.path);
    EXPECT_EQ(answer.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(answer.body, c.method == "GET" ? "not found\n" : "");
      continue;
    }
    EXPECT_EQ(answer.body, kPage);
    EXPECT_EQ(answer.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(answer.headers["cache-control"], "no-cache");
    EXPECT_EQ(answer.headers["x-content-type-options"], "nosniff");
    const std::string policy = answer.headers["content-security-policy"];
    EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
    EXPECT_NE(policy.find("connect-src 'self';"), std::string::npos) << policy;
    EXPECT_FALSE(answer.headers["etag"].empty());
    if (!etag.empty()) {
      EXPECT_EQ(answer.headers["etag"], etag);
    }
    etag = answer.headers["etag"];
  }
  // A browser that has the page asks whether it is still the same.
  const HttpAnswer same = Request(port, "GET", "/k3m9x2qa", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.body, "");
  EXPECT_EQ(Request(port, "GET", "/k3m9x2qa", "If-None-Match: \"other\"\r\n").body, kPage);
  // Its page, at "/", asks whether it came from a relay, to offer a room there.
  const HttpAnswer relayAsked = Request(port, "GET", "/relay");
  EXPECT_EQ(relayAsked.status, 200);
  EXPECT_EQ(relayAsked.body, "a Trajekton relay\n");

  // The socket is on the same port: the page's own origin is let in, another site's is not.
  RawWebSocket own;
  ASSERT_TRUE(own.Connect(port));
  EXPECT_TRUE(own.Handshake("/", std::string::npos, "Origin: http://127.0.0.1\r\n"));
  // Another site's page is closed at once, told which origin was refused: a page learns nothing
  // of a handshake refused. The log says so, but not for every one of a stranger's many.
  for (int i = 0; i < 3; ++i) {
    RawWebSocket other;
    ASSERT_TRUE(other.Connect(port));
    EXPECT_TRUE(other.Handshake("/", std::string::npos, "Origin: http://elsewhere.example\r\n"));
    EXPECT_TRUE(other.ClosedWithin(10000ms));
    EXPECT_EQ(other.closing(), OriginRefusal("http://elsewhere.example"));
  }
  const std::string logged = relay.Stderr();
  const std::string line = "a page from http://elsewhere.example was refused";
  EXPECT_NE(logged.find(line), std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, logged.find(line) + 1), std::string::npos) << logged;
  EXPECT_TRUE(relay.Running()) << relay.Stderr();
  EXPECT_EQ(relay.Stderr().find("browsers cannot join"), std::string::npos) << relay.Stderr();
}

// Behind a proxy it trusts (nginx, as the shipped site sets it up), the relay lets in the page
// it gave and counts each browser by the address the proxy names, not by the proxy's own; a
// foreign page stays out, whichever proxy it comes through.
TEST_F(Link, BehindATrustedProxyThePagesOwnOriginIsLetInAndCountedByTheAddressNamed) {
  GameProcess& relay = Start({"--relay", "127.0.0.1:0", "--page", PagePath(), "--trust-proxy",
                              "127.0.0.5", "--connections-per-address", "1"});
  const int port = PortOf(relay, "http");
  ASSERT_GT(port, 0) << relay.Stderr();
  // Refused outright, or for its origin: upgraded and then closed at once, told which.
  enum class Outcome { kLetIn, kRefused, kOriginRefused };
  struct Case {
    std::string from, origin, named;
    Outcome outcome;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"127.0.0.5", "https://127.0.0.1", "192.0.2.1", Outcome::kLetIn,
       "the page over https, via the proxy"},
      {"127.0.0.5", "http://127.0.0.1", "192.0.2.1", Outcome::kRefused, "a second from 192.0.2.1"},
      {"127.0.0.5", "http://127.0.0.1", "192.0.2.2", Outcome::kLetIn,
       "another browser via the same proxy"},
      {"127.0.0.5", "https://elsewhere.example", "192.0.2.3", Outcome::kOriginRefused,
       "a foreign page"},
      {"127.0.0.6", "http://127.0.0.1", "192.0.2.4", Outcome::kLetIn, "a socket's own address"},
      {"127.0.0.6", "http://127.0.0.1", "192.0.2.5", Outcome::kRefused, "127.0.0.6 is no proxy"},
  };
  std::vector<std::unique_ptr<RawWebSocket>> held;
  for (const Case& c : cases) {
    auto ws = std::make_unique<RawWebSocket>();
    const bool upgraded =
        ws->Connect(port, c.from) &&
        ws->Handshake("/", std::string::npos,
                      "Origin: " + c.origin + "\r\nX-Real-IP: " + c.named + "\r\n");
    EXPECT_EQ(upgraded, c.outcome != Outcome::kRefused) << c.why;
    if (c.outcome == Outcome::kOriginRefused) {
      EXPECT_TRUE(ws->ClosedWithin(10000ms)) << c.why;
      EXPECT_EQ(ws->closing(), OriginRefusal(c.origin)) << c.why;
    }
    held.push_back(std::move(ws));
  }
  EXPECT_TRUE(relay.Running()) << relay.Stderr();
}

TEST_F(Link, WithoutAPageBrowsersGet404AndAreSaidOnceToBeUnableToJoin) {
  // A copy of the program (and its network library, which it finds beside it) alone in a folder:
  // no build's page beside it. (The installed page's place is that of the build's own prefix,
  // where this test installs nothing.)
  const std::string copy = dir_.path() + "/bin/trajekton";
  GameProcess& relay = Start(
      {"--relay", "127.0.0.1:0"},
      {"/bin/sh", "-c",
       "mkdir -p \"$(dirname '" + copy + "')\" && cp \"$0\" \"$(dirname \"$0\")/" +
           "libtrajekton-online.so\" \"$(dirname '" + copy + "')\" && exec '" + copy + "' \"$@\""});
  const int port = PortOf(relay, "http");
  ASSERT_GT(port, 0) << relay.Stderr();
  EXPECT_EQ(Request(port, "GET", "/").status, 404);
  EXPECT_EQ(Request(port, "GET", "/k3m9x2qa").status, 404);
  RawWebSocket program;
  ASSERT_TRUE(program.Connect(port));
  EXPECT_TRUE(program.Handshake("/"));
  const std::string said = relay.Stderr();
  EXPECT_EQ(said.find("trajekton: no page for browsers (--page FILE names one): browsers cannot "
                      "join, programs can\n"),
            0u)
      << said;
  EXPECT_EQ(said.find("browsers cannot join", said.find('\n')), std::string::npos) << said;
}

TEST_F(Link, APageThatIsNoneIsRefusedWithOneLineBeforeAnythingListens) {
  struct Case {
    std::string file;
    std::string says;
  };
  const std::string notPage = dir_.path() + "/notes.txt";
  std::ofstream(notPage) << "notes\n";
  const std::vector<Case> cases = {
      {dir_.path() + "/absent.html", "trajekton: cannot read the page " + dir_.path() +
                                         "/absent.html: No such file or directory\n"},
      {notPage, "trajekton: the page " + notPage + " is not a page of the browser build\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GameProcess& relay = Start({"--relay", "127.0.0.1:0", "--page", c.file});
    EXPECT_EQ(relay.WaitExit(10000ms + milliseconds(kExitAllowanceMs)), kExitUsage);
    EXPECT_EQ(relay.Stderr(), c.says);
    EXPECT_EQ(relay.Stdout(), "");
  }
}

// A certificate authority of the test's own, made by openssl in `dir`: ca.pem, and certificates
// it signed (NAME.pem, one key for all, key.pem): localhost (for localhost and 127.0.0.1), other
// (for another name) and expired; and stranger.pem, an authority that signed none of them.
bool MakeAuthority(const std::string& dir) {
  std::ofstream(dir + "/make.sh") << R"(set -e
exec 2>openssl.log >&2
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj '/CN=Trajekton test authority'
openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem -days 2 \
  -subj '/CN=Trajekton stranger'
openssl req -newkey rsa:2048 -nodes -keyout key.pem -out server.csr -subj '/CN=localhost'
chmod 600 key.pem
sign() {
  printf 'subjectAltName=%s\n' "$3" >"$1.ext"
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days "$2" \
    -extfile "$1.ext" -out "$1.pem"
}
sign localhost 2 DNS:localhost,IP:127.0.0.1
sign other 2 DNS:other.example
sign expired -1 DNS:localhost,IP:127.0.0.1
)";
  return std::system(("cd '" + dir + "' && /bin/sh make.sh").c_str()) == 0;
}

TEST_F(Link, OverTlsTheServersCertificateIsVerifiedAndWhatDoesNotHoldIsSaidInWords) {
  const std::string ca = dir_.path() + "/ca";
  mkdir(ca.c_str(), 0700);
  ASSERT_TRUE(MakeAuthority(ca)) << ReadFile(ca + "/openssl.log");
  struct Case {
    std::string certificate;
    std::string trusted;  // the authorities the guest trusts (SSL_CERT_FILE)
    int code;
    std::string says;  // after "trajekton: "; HOST:PORT stands for localhost and the port
  };
  const std::vector<Case> cases = {
      // Verified, the guest reaches the relay: it has no such room.
      {"localhost", "ca", kExitRefused, "https://localhost:PORT/k3m9x2qa: no such room"},
      {"localhost", "stranger", kExitNoConnection,
       "the certificate of localhost:PORT is not from an authority this machine trusts"},
      {"other", "ca", kExitNoConnection,
       "the certificate of localhost:PORT is for another name, not localhost"},
      {"expired", "ca", kExitNoConnection, "the certificate of localhost:PORT has expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate + " trusting " + c.trusted);
    GameProcess& relay = Start({"--relay", "127.0.0.1:0", "--tls-cert",
                                ca + "/" + c.certificate + ".pem", "--tls-key", ca + "/key.pem"});
    const int port = PortOf(relay, "https");
    ASSERT_GT(port, 0) << relay.Stderr();
    GameProcess& guest =
        Start({"--join", "https://localhost:" + std::to_string(port) + "/k3m9x2qa"}, {},
              Env{{"SSL_CERT_FILE", ca + "/" + c.trusted + ".pem"}});
    EXPECT_EQ(guest.WaitExit(15000ms + milliseconds(kExitAllowanceMs)), c.code);
    std::string says = c.says;
    says.replace(says.find("PORT"), 4, std::to_string(port));
    EXPECT_EQ(guest.Stderr().rfind("trajekton: " + says, 0), 0u) << guest.Stderr();
    EXPECT_EQ(guest.Stderr().find('\n'), guest.Stderr().size() - 1) << guest.Stderr();
    EXPECT_TRUE(relay.Running()) << relay.Stderr();
  }
  // A server that speaks no TLS, told as much.
  GameProcess& plain = Start({"--relay", "127.0.0.1:0"});
  const int plainPort = PortOf(plain, "http");
  ASSERT_GT(plainPort, 0) << plain.Stderr();
  const std::string plainLink = "https://localhost:" + std::to_string(plainPort) + "/k3m9x2qa";
  GameProcess& mistaken = Start({"--join", plainLink}, {}, Env{{"SSL_CERT_FILE", ca + "/ca.pem"}});
  EXPECT_EQ(mistaken.WaitExit(15000ms + milliseconds(kExitAllowanceMs)), kExitNoConnection);
  EXPECT_EQ(mistaken.Stderr(), "trajekton: cannot connect to " + plainLink +
                                   ": no TLS answered there (a server without it takes http://)\n");
  // A key that anyone may read is refused before anything listens.
  chmod((ca + "/key.pem").c_str(), 0644);
  GameProcess& careless = Start({"--relay", "127.0.0.1:0", "--tls-cert", ca + "/localhost.pem",
                                 "--tls-key", ca + "/key.pem"});
  EXPECT_EQ(careless.WaitExit(10000ms + milliseconds(kExitAllowanceMs)), kExitUsage);
  EXPECT_EQ(careless.Stderr(), "trajekton: the key " + ca +
                                   "/key.pem may be read by anyone: chmod o-rw " + ca +
                                   "/key.pem\n");
  EXPECT_EQ(careless.Stdout(), "");
}

}  // namespace
}  // namespace e2e
