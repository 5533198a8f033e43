// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/recording.h"

#include <charconv>
#include <limits>

#include "platform/screen.h"

// The hash compiled in from its header alone, so that the page's build needs no library of it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// Turns the text of a recorded run into a Recording and back. Reading goes through
// RecordingReader::Line, which splits a line at its spaces, takes the header lines itself and
// hands the others to an EventReader that checks the fields and appends the event. ParseRecording
// feeds it a whole text and decides what an unfinished last line means. The *Line functions write
// the same field order that the reader expects, so the two sides must change together. FrameHash
// picks the hash by the recording's format number.
constexpr std::string_view kMagic = "trajekton-recording";
constexpr size_t kExcerptBytes = 40;

// Fields separated by one space each, none empty.
std::vector<std::string_view> Fields(std::string_view line) {
  // An empty line gives one empty field, so f[0] exists for every caller. Two spaces in a row give
  // an empty field between them, which the callers' counts and checks then refuse. The views point
  // into `line` and last only as long as its text.
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t space = line.find(' ');
    fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return fields;
    line.remove_prefix(space + 1);
  }
}

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned type,
// and stopping short of the end ("12x") is refused, as is a value beyond 64 bits.
std::optional<uint64_t> Number(std::string_view text, uint64_t max) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
    return std::nullopt;
  return value;
}

// Takes only the spelling HashText writes: sixteen lowercase digits, leading zeros included.
// Sixteen times four bits fill the uint64_t exactly, so the shifts lose nothing.
std::optional<uint64_t> Hash(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

// `value`'s last `digits` hexadecimal digits, lowercase: what printf's %x would write, without
// the formatter, which the browser page would otherwise carry for this alone.
std::string Hex(uint64_t value, int digits) {
  std::string text(static_cast<size_t>(digits), '0');
  // Filled from the right, the low four bits first: 27 with two digits puts 'b' at index 1, then
  // '1' at index 0.
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = "0123456789abcdef"[value & 15];
  return text;
}

std::string HashText(uint64_t hash) {
  return Hex(hash, 16);
}

// A space is refused too, since it would split the field. Bytes above 127 fail whether char is
// signed (negative, so below ' ') or unsigned (above '~').
bool Printable(std::string_view text) {
  for (const char c : text)
    if (c <= ' ' || c > '~') return false;
  return !text.empty();
}

// Reads the events after the header; an error message for the line, or empty.
class EventReader {
 public:
  // Made anew for each line, so the last moment and time are references to the RecordingReader's
  // own and carry over from line to line.
  EventReader(Recording& recording, uint64_t& lastMoment, int64_t& lastMs)
      : r_(recording), lastMoment_(lastMoment), lastMs_(lastMs) {}

  std::string Read(const std::vector<std::string_view>& f, int line) {
    const std::string_view kind = f[0];
    if (kind == "seed") return Seed(f, line);
    if (kind == "key") return Key(f, line);
    if (kind == "checkpoint") return TurnEnd(f, line);
    if (kind == "quit") return Quit(f, line);
    if (kind == "exit") return Exit(f, line);
    return "unknown event '" + Excerpt(kind) + "'";
  }

 private:
  // `n` counts the event's name as well as its values. The name can be quoted unescaped because
  // Read has already matched it.
  static std::string Count(const std::vector<std::string_view>& f, size_t n, const char* form) {
    if (f.size() == n) return {};
    return "'" + std::string(f[0]) + "' takes " + form;
  }

  // The moment and the milliseconds of a key or a quit, neither going back.
  std::string Timing(std::string_view momentText, std::string_view msText, uint64_t& moment,
                     int64_t& ms) {
    const auto m = Number(momentText, std::numeric_limits<uint64_t>::max());
    // Read with the full range so that a time over the limit gets its own message below; the limit
    // also has to be checked before the cast to int64_t.
    const auto t = Number(msText, std::numeric_limits<uint64_t>::max());
    if (!m || !t) return "bad number";
    if (*t > static_cast<uint64_t>(kMaxRecordedMs))
      return "a time of more than " + std::to_string(kMaxRecordedMs) + " ms";
    // Equal values pass, so several keys may share one moment. Keys and the quit request advance
    // the same pair of clocks, and neither clock moves unless both values are good.
    if (*m < lastMoment_) return "the moment goes back";
    if (static_cast<int64_t>(*t) < lastMs_) return "the time goes back";
    moment = lastMoment_ = *m;
    ms = lastMs_ = static_cast<int64_t>(*t);
    return {};
  }

  std::string Seed(const std::vector<std::string_view>& f, int line) {
    if (auto e = Count(f, 2, "one number"); !e.empty()) return e;
    const auto seed = Number(f[1], std::numeric_limits<uint64_t>::max());
    if (!seed) return "bad number";
    r_.seeds.push_back({*seed, line});
    return {};
  }

  std::string Key(const std::vector<std::string_view>& f, int line) {
    if (auto e = Count(f, 5, "a moment, a character code, a scan code and a time"); !e.empty())
      return e;
    RecordedKey key;
    key.line = line;
    // The limit of 255 is what makes the casts to uint8_t below lossless.
    const auto ch = Number(f[2], 255);
    const auto scan = Number(f[3], 255);
    if (!ch || !scan) return "bad key code";
    if (auto e = Timing(f[1], f[4], key.moment, key.ms); !e.empty()) return e;
    key.key = {static_cast<uint8_t>(*ch), static_cast<uint8_t>(*scan)};
    r_.keys.push_back(key);
    return {};
  }

  std::string TurnEnd(const std::vector<std::string_view>& f, int line) {
    if (auto e = Count(f, 3, "a turn and a frame hash"); !e.empty()) return e;
    const auto turn = Number(f[1], std::numeric_limits<int>::max());
    const auto hash = Hash(f[2]);
    if (!turn || !hash) return "bad turn or frame hash";
    // Turns run from 1 without gaps: with two checkpoints held, only turn 3 is accepted.
    if (*turn != r_.checkpoints.size() + 1)
      return "turn " + std::to_string(*turn) + " where turn " +
             std::to_string(r_.checkpoints.size() + 1) + " was due";
    r_.checkpoints.push_back({static_cast<int>(*turn), *hash, line});
    return {};
  }

  std::string Quit(const std::vector<std::string_view>& f, int line) {
    if (auto e = Count(f, 4, "a moment, an exit code and a time"); !e.empty()) return e;
    if (r_.quit) return "a second quit request";
    RecordedQuit quit;
    quit.line = line;
    // The counts at this line keep the request's place among the turns and seeds: after three
    // checkpoints and five seeds they are 3 and 5.
    quit.checkpointsBefore = r_.checkpoints.size();
    quit.seedsBefore = r_.seeds.size();
    const auto code = Number(f[2], 255);
    if (!code) return "bad exit code";
    if (auto e = Timing(f[1], f[3], quit.moment, quit.ms); !e.empty()) return e;
    quit.exitCode = static_cast<int>(*code);
    r_.quit = quit;
    return {};
  }

  std::string Exit(const std::vector<std::string_view>& f, int line) {
    if (auto e = Count(f, 3, "an exit code and a frame hash"); !e.empty()) return e;
    const auto code = Number(f[1], 255);
    const auto hash = Hash(f[2]);
    if (!code || !hash) return "bad exit code or frame hash";
    r_.exitCode = static_cast<int>(*code);
    r_.exitFrameHash = *hash;
    // Never 0, as the header takes the first two lines, so setting it is what makes ended() and
    // Complete() true.
    r_.exitLine = line;
    return {};
  }

  Recording& r_;
  uint64_t& lastMoment_;
  int64_t& lastMs_;
};

}  // namespace

std::string RecordingReader::Line(std::string_view content) {
  // Counted before any check, so that after an error lines() is the number of the faulty line.
  ++lines_;
  if (ended()) return "text after the exit line";
  if (content.ends_with('\r')) content.remove_suffix(1);
  const std::vector<std::string_view> f = Fields(content);
  std::string error;
  if (lines_ == 1) {
    if (f.size() != 2 || f[0] != kMagic) return "not a Trajekton recording";
    const auto format = Number(f[1], 1000);
    if (!format || *format < 1 || *format > uint64_t{kRecordingFormat})
      return "recording format " + Excerpt(f[1]) + ", this program reads 1 to " +
             std::to_string(kRecordingFormat);
    recording_.format = static_cast<int>(*format);
  } else if (lines_ == 2) {
    if (f.size() != 2 || f[0] != "program" || !Printable(f[1])) return "'program VERSION' expected";
    recording_.programVersion = f[1];
  } else if (lines_ == 3 && f[0] == "language") {
    // Only the third line may name the language. Without it the third line is read as an event and
    // the default language stays; further down, "language" is an unknown event.
    if (f.size() != 2 || !IsLanguage(f[1])) return "'language' takes one of " + LanguageList();
    recording_.language = f[1];
  } else if (error = EventReader(recording_, lastMoment_, lastMs_).Read(f, lines_);
             !error.empty()) {
    return error;
  }
  // Reached only by an accepted line, so a refused one never counts as the last.
  recording_.lastLine = lines_;
  return {};
}

ParsedRecording ParseRecording(std::string_view text) {
  ParsedRecording parsed;
  RecordingReader reader;
  auto fail = [&](int line, std::string message) {
    parsed.errorLine = line;
    parsed.error = std::move(message);
    return parsed;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without its end the line is what a write cut off: the recording stops before it, unless it
    // does not even hold its header.
    const bool cutOff = end == std::string_view::npos;
    const std::string_view content = text.substr(0, end);
    text.remove_prefix(cutOff ? text.size() : end + 1);
    // An exit line without its line end is dropped here as well, which leaves the recording
    // incomplete. Text after a whole exit line goes on to the reader, which refuses it.
    if (cutOff && reader.lines() >= 2 && !reader.ended()) break;
    // A cut-off header line is still read first, so a file of another kind is reported as no
    // recording rather than as truncated.
    if (std::string error = reader.Line(content); !error.empty())
      return fail(reader.lines(), std::move(error));
    if (cutOff)
      return fail(reader.lines(), "the recording is cut off within its header (truncated)");
  }
  if (reader.lines() == 0) return fail(1, "empty file, not a Trajekton recording");
  // The first line was whole and nothing followed, so the error names the missing second line.
  if (reader.lines() == 1) return fail(2, "the recording is cut off within its header (truncated)");
  parsed.recording = std::move(reader.recording());
  return parsed;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  return Fields(line);
}

std::optional<uint64_t> NumberField(std::string_view text, uint64_t max) {
  return Number(text, max);
}

std::string HeaderLines(std::string_view programVersion, std::string_view language, int format) {
  // Nothing is checked here: a version that is empty or holds a space would give a header that
  // Line refuses.
  return std::string(kMagic) + " " + std::to_string(format) + "\nprogram " +
         std::string(programVersion) + "\nlanguage " + std::string(language) + "\n";
}

std::string SeedLine(uint64_t seed) {
  return "seed " + std::to_string(seed) + "\n";
}

std::string KeyLine(uint64_t moment, PcKey key, int64_t ms) {
  return "key " + std::to_string(moment) + " " + std::to_string(key.ch) + " " +
         std::to_string(key.scan) + " " + std::to_string(ms) + "\n";
}

std::string QuitLine(uint64_t moment, int exitCode, int64_t ms) {
  return "quit " + std::to_string(moment) + " " + std::to_string(exitCode) + " " +
         std::to_string(ms) + "\n";
}

std::string CheckpointLine(int turn, uint64_t frameHash) {
  return "checkpoint " + std::to_string(turn) + " " + HashText(frameHash) + "\n";
}

std::string ExitLine(int exitCode, uint64_t frameHash) {
  return "exit " + std::to_string(exitCode) + " " + HashText(frameHash) + "\n";
}

std::string Excerpt(std::string_view text) {
  // Measured in bytes of `text`, before escaping, which can turn one byte into four characters:
  // byte 27 becomes \x1b.
  const bool cut = text.size() > kExcerptBytes;
  std::string excerpt;
  for (const char c : text.substr(0, kExcerptBytes)) {
    if (c >= ' ' && c <= '~' && c != '\\') {
      excerpt += c;
    } else {
      excerpt += "\\x" + Hex(static_cast<unsigned char>(c), 2);
    }
  }
  return cut ? excerpt + "..." : excerpt;
}

// `pixels` must hold a full frame, one byte a pixel, as both hashes read all of it.
uint64_t FrameHash(const uint8_t* pixels, int format) {
  constexpr size_t kFrameBytes = size_t{kScreenWidth} * kScreenHeight;
  if (format >= 2) return XXH3_64bits(pixels, kFrameBytes);
  uint64_t hash = 14695981039346656037ULL;
  for (size_t i = 0; i < kFrameBytes; ++i) {
    // FNV-1a's order, XOR before multiplying, with the product wrapping modulo 2^64. Any change
    // here would make recordings of format 1 diverge.
    hash ^= pixels[i];
    hash *= 1099511628211ULL;
  }
  return hash;
}
