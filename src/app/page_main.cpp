// SPDX-License-Identifier: GPL-2.0-or-later
// The browser page's program: the options from the page's address, the computer at the keyboard
// when they seat it, an online game when they ask for one (?join=URL, ?watch=URL, or
// ?host=ws://RELAY:PORT: a page cannot listen), and the run on the page's canvas. The page calls
// trajekton_run, which the link exports by name (the browser build's EXPORTED_FUNCTIONS), so
// nothing here knows the browser.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/computer_at_keyboard.h"
#include "app/online_game.h"
#include "app/run_program_on.h"
#include "app/seat_watch.h"
#include "game/texts.h"
#include "net/page_link.h"
#include "platform/exit_codes.h"
#include "platform/web/page_keys.h"
#include "platform/web/web_backend.h"
#include "support/convert.h"

namespace {

// What the command line would be: the page turns its query string (?computer=2&level=3&lang=en)
// into "--computer", "2", "--level", "3", "--lang", "en", one option a line.
std::vector<std::string> SplitOptions(std::string_view lines) {
  std::vector<std::string> options;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    options.emplace_back(lines.substr(0, end));
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
  }
  return options;
}

// The page's means for an online game: its one socket, whose news wakes the program from the
// page's script; no listening, no files; the page's console and its room line.
class PageIo final : public OnlineIo {
 public:
  explicit PageIo(WebBackend& backend) : backend_(backend) {}
  std::unique_ptr<Link> Connect(const WebSocketUrl& url, Backend&) override {
    return ConnectPage(url);
  }
  std::unique_ptr<Link> Listen(const Endpoint&, int, Backend&, std::string&, int&,
                               std::string& error) override {
    error = "a web page cannot listen: it hosts through a relay (?host=ws://RELAY:PORT)";
    return nullptr;
  }
  Backend& BeforeWindow() override { return backend_; }
  std::unique_ptr<LineOutput> RecordTo(const std::string&, std::string& error) override {
    error = "a web page keeps no recording";
    return nullptr;
  }
  void Notice(const std::string& line) override { backend_.Notice(line); }
  void Say(const std::string& line) override { backend_.ShowRoom(line); }

 private:
  WebBackend& backend_;
};

// The program as main would run it with `options`: the computer at the keyboard when they seat
// it, the texts in the language they name. Options the command line would refuse leave the
// default game. Outermost, the page hears whose turn it is: the game waits for that player's keys,
// whoever types them.
int ProgramMain(const std::vector<std::string>& options) {
  WebBackend backend;
  const std::vector<std::string_view> args(options.begin(), options.end());
  const CommandLine line = ParseCommandLine(args);
  // An address that asks for an online game with options that cannot be (a link cut short, say)
  // gets no offline game in its place: the page shows why and ends, as the program would.
  const bool asksOnline = std::any_of(args.begin(), args.end(), [](std::string_view arg) {
    return arg == "--join" || arg == "--watch" || arg == "--host";
  });
  if (!line.error.empty() && asksOnline) {
    backend.Notice(line.error);
    return kExitUsage;
  }
  const bool online = line.options.Online();
  const auto showPlay = [&backend](const SeatView& view) {
    // As the head-up display writes them (src/game/match.cpp).
    const std::string angle = FormatInt(static_cast<int16_t>(view.aim.angleDeg));
    const std::string speed = FormatReal(view.aim.speedMps, 2, 1);
    const std::string fuel = FormatInt(static_cast<int16_t>(view.aim.fuel));
    backend.ShowPlay(view.inMatch, view.aimingPlayer, {angle, speed, fuel});
  };
  if (line.error.empty() && online) {
    // The online game composes its own computer and recorder; the page hears whose turn it is
    // beneath them.
    SeatWatch seats(backend, showPlay);
    PageIo io(backend);
    return PlayOnline(line.options, seats, io);
  }
  const std::unique_ptr<Backend> computer =
      line.error.empty() ? ComputerAtKeyboard(backend, line.options) : nullptr;
  const std::string language = line.error.empty()
                                   ? line.options.language.value_or(std::string(kOriginalLanguage))
                                   : std::string(kOriginalLanguage);
  SeatWatch seats(computer ? *computer : backend, showPlay);
  return RunProgramOn(seats, language);
}

}  // namespace

// A fresh program from the logo. It ends in Halt, which hands the page the exit code.
extern "C" __attribute__((used)) int trajekton_run(const char* optionLines) {
  ConnectPageKeys();
  return ProgramMain(SplitOptions(optionLines));
}
