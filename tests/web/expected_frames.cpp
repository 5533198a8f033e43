// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures the browser tests expect: the program on the headless backend, fed the keystrokes
// that the page makes of the same DOM key events (through MapDomKeyDown), and the screens it
// presented written out as raw colour indices.
//
// Usage: expected_frames [--lang LANG] OUTDIR SEGMENT...
//   Each SEGMENT is a comma-separated list of keys, typed when the program waits for a key with
//   the previous segment used up (the first one at the first such wait). A key is a DOM code with
//   optional modifiers and key value: "KeyZ", "Shift+KeyA", "Ctrl+Pause", "Numpad8" (Num Lock on),
//   "Numpad8:ArrowUp" (off). LANG is the language of the texts, as the page's ?lang= has it.
// Writes OUTDIR/NNN.idx (640x480 bytes) and OUTDIR/manifest.txt, one line for each picture:
//   held NNN.idx   a screen the program kept up for a second or more while not waiting for a key
//   key NNN.idx    the screen when the program waited for a key with all typed so far used up:
//                  one before each segment, one after the last
//   final NNN.idx  the last screen, when the program ended by itself
//   exit CODE      how it ended (-1: still waiting for a key after the last segment)
//
// The random generator is seeded with the time of day the tests give the page: noon.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_program_on.h"
#include "platform/web/dom_key.h"
#include "scripted_backend.h"

namespace {

constexpr TimeNs kNoonNs = TimeNs{12} * 3600 * 1'000'000'000;
constexpr TimeNs kHeldNs = 1'000'000'000;

using Picture = std::vector<uint8_t>;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The key value a DOM code gives on a US layout with Num Lock on.
std::string DefaultKeyValue(std::string_view code, bool shift) {
  if (code.size() == 4 && code.substr(0, 3) == "Key") {
    return std::string(1, static_cast<char>(shift ? code[3] : code[3] - 'A' + 'a'));
  }
  if (code.substr(0, 5) == "Digit") return std::string(code.substr(5));
  if (code.substr(0, 6) == "Numpad" && code.size() == 7) return std::string(code.substr(6));
  if (code == "Space") return " ";
  if (code == "NumpadDecimal") return ".";
  return std::string(code);
}

bool KeysOf(const std::string& token, std::vector<PcKey>& keys) {
  DomKeyDown event;
  std::string rest = token;
  for (;;) {
    if (rest.rfind("Shift+", 0) == 0) {
      event.shift = true;
      rest = rest.substr(6);
    } else if (rest.rfind("Ctrl+", 0) == 0) {
      event.ctrl = true;
      rest = rest.substr(5);
    } else if (rest.rfind("Alt+", 0) == 0) {
      event.alt = true;
      rest = rest.substr(4);
    } else if (rest.rfind("Repeat+", 0) == 0) {
      rest = rest.substr(7);  // a held key's repeat maps like a press
    } else {
      break;
    }
  }
  const size_t colon = rest.find(':');
  const std::string code = rest.substr(0, colon);
  const std::string key =
      colon == std::string::npos ? DefaultKeyValue(code, event.shift) : rest.substr(colon + 1);
  event.code = code;
  event.key = key;
  event.location = code.rfind("Numpad", 0) == 0 ? 3 : 0;
  const DomKeyResult result = MapDomKeyDown(event);
  if (result.action == WindowAction::kBreak) return false;  // a quit, not a keystroke
  keys.insert(keys.end(), result.keys.begin(), result.keys.end());
  return true;
}

// Around the headless backend: watches what is presented and hands over the next segment when the
// program waits for a key with everything typed.
class Recorder final : public Backend {
 public:
  Recorder(std::string dir, std::vector<std::string> segments)
      : dir_(std::move(dir)), segments_(std::move(segments)) {}

  bool Open() override { return inner_.Open(); }
  void Present(const Frame& frame) override {
    inner_.Present(frame);
    const TimeNs now = inner_.Now();
    if (!shown_.empty() && now - shownSinceNs_ >= kHeldNs && !shownAtKeyWait_) Write("held");
    shown_.assign(frame.pixels, frame.pixels + kScreenWidth * kScreenHeight);
    shownSinceNs_ = now;
    shownAtKeyWait_ = false;
  }
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (deadline == kForever && inner_.ScriptDone() && input.KeystrokesWaiting() == 0 &&
        !lastWaitWritten_) {
      Write("key");
      shownAtKeyWait_ = true;
      if (next_ < segments_.size()) {
        Type(segments_[next_++]);
      } else {
        lastWaitWritten_ = true;  // the headless backend ends the run here
      }
    }
    inner_.WaitEvents(deadline, input);
  }
  TimeNs Now() override { return inner_.Now(); }
  TimeNs TimeOfDay() override { return inner_.TimeOfDay(); }
  uint64_t RandomSeed(InputSink&) override { return static_cast<uint64_t>(kNoonNs); }
  TimeNs FramePeriod() override { return inner_.FramePeriod(); }
  void WriteConsole(std::string_view bytes) override { inner_.WriteConsole(bytes); }

  void Finish(int exitCode) {
    if (exitCode != kExitScriptEnded) Write("final");
    manifest_ << "exit " << exitCode << "\n";
  }
  bool ok() const { return ok_ && manifest_.good(); }

 private:
  void Type(const std::string& segment) {
    for (const std::string& token : Split(segment, ',')) {
      std::vector<PcKey> keys;
      if (!KeysOf(token, keys)) {
        inner_.AddQuit(kExitBreak);
        continue;
      }
      for (const PcKey& key : keys) inner_.AddKey(key);
    }
  }
  void Write(const char* kind) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.idx", count_++);
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(shown_.data()),
              static_cast<std::streamsize>(shown_.size()));
    ok_ = ok_ && out.good() && shown_.size() == kScreenWidth * kScreenHeight;
    manifest_ << kind << " " << name << "\n";
  }

  ScriptedBackend inner_{kNoonNs};
  std::string dir_;
  std::vector<std::string> segments_;
  size_t next_ = 0;
  bool lastWaitWritten_ = false;
  Picture shown_;
  TimeNs shownSinceNs_ = 0;
  bool shownAtKeyWait_ = false;
  int count_ = 0;
  bool ok_ = true;
  std::ofstream manifest_{dir_ + "/manifest.txt"};
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string language(kOriginalLanguage);
  if (args.size() >= 2 && args[0] == "--lang") {
    language = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || !IsLanguage(language)) {
    std::fprintf(stderr, "usage: %s [--lang LANG] OUTDIR SEGMENT...\n", argv[0]);
    return 2;
  }
  Recorder recorder(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  const int exitCode = RunProgramOn(recorder, language);
  recorder.Finish(exitCode);
  if (!recorder.ok()) {
    std::fprintf(stderr, "expected_frames: could not write into %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}
