// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzzer's corpus replayed as a regression set, and the parts of the harness that decide
// what counts as a fault: the key vocabulary, the flight bound and the run checker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_program_on.h"
#include "fuzz_failure.h"
#include "game/game_state.h"
#include "key_stream.h"
#include "net_fuzz.h"
#include "recording_fuzz.h"
#include "run_checker.h"
#include "scripted_backend.h"

// Runs the fuzz entry points as plain gtest cases, without libFuzzer. The corpus tests read each
// file, put its name in currentInput and pass its bytes to an entry point; a fault comes back
// through FuzzFailure as a test failure. The other tests call the harness's helpers directly or
// play scripted keys through RunProgramOn, with onWait looking at the program between its steps.
// Those callbacks read and sometimes change the global game, so state is shared between the
// program, the checker and the test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string currentInput;  // the corpus file being replayed, for the failure message

// Sorted because directory_iterator promises no order: shards that may run in separate processes
// must agree on which index is which file. A directory that cannot be opened throws here.
std::vector<std::filesystem::path> CorpusFiles(const char* dir = FUZZ_CORPUS_DIR) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  // Binary mode keeps carriage returns and other control bytes as they are on platforms that
  // translate text. A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Outside the unnamed namespace so that the harness sources can link to it. ADD_FAILURE does not
// stop the test: this returns to the harness, which may report more faults for the same input, and
// the corpus loop then goes on to the next file.
void FuzzFailure(const std::string& what) {
  ADD_FAILURE() << currentInput << ": " << what;
}

namespace {

// The corpus in shards, so that the test runner can replay them side by side.
constexpr int kShards = 8;

class CorpusReplay : public ::testing::TestWithParam<int> {};

TEST_P(CorpusReplay, EveryInputRunsToItsEndWithTheRulesKept) {
  const auto files = CorpusFiles();
  // With fewer than eight files the last shards would have nothing to run and would still pass.
  ASSERT_GE(files.size(), static_cast<size_t>(kShards)) << "no corpus in " << FUZZ_CORPUS_DIR;
  // Start and stride deal the files out like cards: of 20 files, shard 3 takes indices 3, 11 and
  // 19.
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    const std::vector<uint8_t> bytes = ReadBytes(files[i]);
    currentInput = files[i].filename().string();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
}

// The range excludes its end, giving shards 0 to 7. It must use the same constant as the stride,
// or files would be skipped or run twice.
INSTANTIATE_TEST_SUITE_P(Shards, CorpusReplay, ::testing::Range(0, kShards));

TEST(RecordingCorpusReplay, EveryFileIsRefusedAtItsLineOrReplayedToAVerdict) {
  const auto files = CorpusFiles(RECORDING_CORPUS_DIR);
  ASSERT_FALSE(files.empty()) << "no corpus in " << RECORDING_CORPUS_DIR;
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = ReadBytes(file);
    currentInput = file.filename().string();
    // The result is not looked at: an input over 16384 bytes returns -1 before it is parsed and
    // would count as passed, so corpus files have to stay within that size.
    FuzzRecording(bytes.data(), bytes.size());
  }
}

TEST(NetCorpusReplay, EveryHostsHearingOfItsGuestsKeepsItsGame) {
  const auto files = CorpusFiles(NET_HOST_CORPUS_DIR);
  ASSERT_FALSE(files.empty()) << "no corpus in " << NET_HOST_CORPUS_DIR;
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = ReadBytes(file);
    currentInput = file.filename().string();
    FuzzHostLines(bytes.data(), bytes.size());
  }
}

TEST(NetCorpusReplay, EveryStreamAGuestTakesEndsItsGameInARecordingThatReplays) {
  const auto files = CorpusFiles(NET_GUEST_CORPUS_DIR);
  ASSERT_FALSE(files.empty()) << "no corpus in " << NET_GUEST_CORPUS_DIR;
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = ReadBytes(file);
    currentInput = file.filename().string();
    FuzzGuestLines(bytes.data(), bytes.size());
  }
}

// The byte whose token is `keys`, typed as characters.
uint8_t ByteFor(const std::string& keys) {
  for (int byte = 0; byte < kQuitEscapeByte; ++byte) {
    const KeyToken& token = TokenForByte(static_cast<uint8_t>(byte));
    // The sizes must agree first, since std::equal reads as many characters of keys as the token
    // has.
    if (token.size() != keys.size()) continue;
    if (std::equal(token.begin(), token.end(), keys.begin(),
                   [](const PcKey& key, char c) { return key.ch == static_cast<uint8_t>(c); })) {
      return static_cast<uint8_t>(byte);
    }
  }
  // The test is failed from here on, though the caller carries on with byte 0.
  ADD_FAILURE() << "no byte for \"" << keys << "\"";
  return 0;
}

// Longer inputs are played like any other, so fuzzing time spent on them counts: a match, then
// a shot sped up by 4500 runs of ten "9"s (45020 m/s), which comes down all the same.
TEST(FuzzTarget, PlaysAnInputLongerThan4096Bytes) {
  std::vector<uint8_t> bytes = {ByteFor("z")};
  bytes.insert(bytes.end(), 4500, ByteFor(std::string(10, '9')));
  bytes.push_back(ByteFor("\r"));
  currentInput = "4502 bytes";
  EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << "refused";
}

// Key vocabulary.

bool HasSingleKeyByte(PcKey key) {
  // An int counter, because a uint8_t would wrap at 255 and the loop would not end. The token must
  // be exactly this one key; a longer token containing it does not count.
  for (int b = 0; b < 256; ++b)
    if (b != kQuitEscapeByte && TokenForByte(static_cast<uint8_t>(b)) == KeyToken{key}) return true;
  return false;
}

bool HasTypedToken(std::string_view chars) {
  KeyToken wanted;
  for (const char c : chars) wanted.push_back({static_cast<uint8_t>(c), 0});
  for (int b = 0; b < 256; ++b)
    if (b != kQuitEscapeByte && TokenForByte(static_cast<uint8_t>(b)) == wanted) return true;
  return false;
}

// A key is either a character or, with ch 0, a scan code. 75 and 107 are also the ASCII codes of
// 'K' and 'k', so these are the same two numbers, once as ch and once as scan.
bool IsQuitKey(PcKey key) {
  return key == PcKey{'k', 0} || key == PcKey{'K', 0} || key == PcKey{0, 75} ||
         key == PcKey{0, 107};
}

TEST(KeyVocabulary, EveryHotkeyDigitAndEditingKeyHasAByteOfItsOwn) {
  std::vector<PcKey> wanted;
  for (const char c : std::string_view("zgpmsriZGPMSRI0123456789\r\b ")) {
    wanted.push_back({static_cast<uint8_t>(c), 0});
  }
  // 75 and 107 are absent, as are k and K above: they are quit keys, which no plain byte may give.
  for (const uint8_t scan : {71, 72, 73, 77, 79, 80, 81, 82, 83, 90, 122})
    wanted.push_back({0, scan});
  for (const PcKey key : wanted)
    EXPECT_TRUE(HasSingleKeyByte(key)) << "char " << int{key.ch} << " scan " << int{key.scan};
}

TEST(KeyVocabulary, FieldEditsReachBothEndsOfEachField) {
  // A field holds three digits, so 999 needs no Enter after it while a shorter number does. The
  // last edit confirms a field with no digit typed.
  for (const std::string_view edit : {"g0\r", "g999", "m0\r", "m999", "r0\r", "r999", "g\r"})
    EXPECT_TRUE(HasTypedToken(edit)) << edit;
}

TEST(KeyVocabulary, QuitKeysComeOnlyAfterTheEscapeByte) {
  for (int b = 0; b < 256; ++b) {
    if (b == kQuitEscapeByte) continue;
    for (const PcKey key : TokenForByte(static_cast<uint8_t>(b)))
      EXPECT_FALSE(IsQuitKey(key)) << "byte " << b;
  }
  const std::vector<PcKey> expected[] = {{{'k', 0}}, {{'K', 0}}, {{0, 75}}, {{0, 107}}};
  for (uint8_t selector = 0; selector < 4; ++selector) {
    const uint8_t input[] = {kQuitEscapeByte, selector};
    EXPECT_EQ(KeysFromBytes(input, 2), expected[selector]) << int{selector};
  }
  // An escape byte at the very end has no selector after it and must add no key.
  const uint8_t trailing[] = {0, kQuitEscapeByte};
  EXPECT_EQ(KeysFromBytes(trailing, 2), TokenForByte(trailing[0]));
}

TEST(SoakKeys, TheSameSeedGivesTheSameStream) {
  SoakKeys a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 10'000; ++i) {
    const KeyToken& ta = a.Next();
    ASSERT_EQ(ta, b.Next()) << "token " << i;
    // One difference is enough, as two seeds may well give equal tokens at the same place.
    differs |= ta != c.Next();
  }
  EXPECT_TRUE(differs);
}

TEST(SoakKeys, MostKeysAimAndFireAndFewQuit) {
  SoakKeys keys(1);
  int aimOrFire = 0, quits = 0, starts = 0;
  constexpr int kTokens = 200'000;
  for (int i = 0; i < kTokens; ++i) {
    const KeyToken& token = keys.Next();
    // Must come before front(), which is undefined on an empty token.
    ASSERT_FALSE(token.empty());
    const PcKey first = token.front();
    aimOrFire += token.size() == 1 && ((first.ch >= '0' && first.ch <= '9') || first.ch == '\r');
    starts += token.size() == 1 && (first == PcKey{'z', 0} || first == PcKey{'Z', 0});
    quits += std::count_if(token.begin(), token.end(), IsQuitKey);
  }
  // Of 200,000 tokens, more than 150,000 must be a lone digit or Enter and more than 2,000 a lone
  // z or Z. Quits are counted by key, not by token, and must stay between 1 and 999.
  EXPECT_GT(aimOrFire, kTokens * 3 / 4);
  EXPECT_GT(starts, kTokens / 100);
  EXPECT_GT(quits, 0);
  EXPECT_LT(quits, kTokens / 200);
}

// Flight bound.

std::string Repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

struct FlightCase {
  const char* name;
  std::string keys;  // from the menu on, up to and including the shot
  bool tight;        // with gravity the bound is the landing step itself
};

void PrintTo(const FlightCase& c, std::ostream* os) {
  *os << c.name;
}

class FlightBound : public ::testing::TestWithParam<FlightCase> {};

TEST_P(FlightBound, HoldsTheStepsOfARealFlight) {
  ScriptedBackend backend;
  backend.Type(GetParam().keys);
  backend.Type("kk");  // the other player leaves the match, then the menu quits
  int64_t steps = 0, bound = 0;
  backend.onWait = [&] {
    const int64_t step = std::llround(game.flightTime / 0.02);
    // The bound is taken together with the newest step, while speed, angle and gravity are still
    // those of the shot; later waits leave both alone.
    if (step > steps) {
      steps = step;
      bound = FlightStepBound(game.speed, game.angle, game.gravity);
    }
  };
  ASSERT_EQ(RunProgramOn(backend), 0);
  ASSERT_GT(steps, 0) << "no shot was fired";
  EXPECT_LE(steps, bound);
  // StepsFor rounds up and adds 2 for drift, hence the slack of 3. Flat under gravity 999 the fall
  // takes 0.134 s, or 6.7 steps: the bound is 7 + 2 = 9 and the flight must last at least 6.
  // Without gravity a moving shell may leave the screen long before the bound.
  if (GetParam().tight) {
    EXPECT_GE(steps, bound - 3);
  }
}

// The key counts start from 45 degrees and 20 m/s, one unit a key: 45 presses reach 90 or 0
// degrees, and fifteen 7s leave 5 m/s. There 805 / 5 = 161 s makes 8050 steps, rounded up and
// padded to 8053. Twenty 7s leave no speed, so the bound is 1, which is why that case is tight
// without gravity.
INSTANTIATE_TEST_SUITE_P(
    Shots, FlightBound,
    ::testing::Values(
        FlightCase{"Defaults", "z\r", true},
        FlightCase{"SteepAndFastUnderWeakGravity",
                   "g1\rz" + Repeat('8', 40) + Repeat('9', 30) + "\r", true},
        FlightCase{"FlatUnderStrongGravity", "g999z" + Repeat('2', 45) + "\r", true},
        FlightCase{"StraightUpWithoutGravity", "g0\rz" + Repeat('8', 45) + "\r", false},
        FlightCase{"LevelToTheRightWithoutGravity",
                   "g0\rz" + Repeat('2', 45) + Repeat('7', 15) + "\r", false},
        FlightCase{"StandingStillWithoutGravity", "g0\rz" + Repeat('7', 20) + "\r", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlightBoundValues, NoGravityAndASpeedShownAsZeroEndsAtOnce) {
  EXPECT_EQ(FlightStepBound(0.0, 45, 0.0), 1);
  // 1.0 less 0.1 ten times leaves this much of a speed: it shows as 0.0 and stands still.
  EXPECT_EQ(FlightStepBound(1.3877787807814457e-16, 45, 0.0), 1);
  // The border is 0.05, the least speed not taken as standing still: 805 / 0.05 = 16100 s, about
  // 805,000 steps. At 0.1 it is about 402,500, well under the limit.
  EXPECT_EQ(FlightStepBound(0.0499, 45, 0.0), 1);
  EXPECT_GT(FlightStepBound(0.05, 45, 0.0), 1);
  EXPECT_LE(FlightStepBound(0.1, 90, 0.0), kMaxFlightSteps);
  // The fastest shot of a 4096-byte input, straight up under the weakest gravity, still ends.
  EXPECT_LE(FlightStepBound(20.0 + 4096 * 10, 90, 1.0), kMaxFlightSteps);
}

// Run checker.

struct Corruption {
  // Also the text looked for in the failure, so it must be spelt as BrokenInvariant reports it:
  // name, " is ", value.
  const char* field;
  std::function<void()> apply;
};

void PrintTo(const Corruption& c, std::ostream* os) {
  *os << c.field;
}

// Assigning 2 to a bool would store true, so the raw byte is copied in instead.
void StoreByte(bool& flag, uint8_t byte) {
  std::memcpy(&flag, &byte, 1);
}

class CheckerCatches : public ::testing::TestWithParam<Corruption> {
 protected:
  // The bad value outlives the run in the global game and must not reach the next test in this
  // process.
  void TearDown() override { game = GameState{}; }
};

// A match with some aiming, where at one wait of the match a field is given a value the program
// never gives it: the checker names the field and ends the run.
TEST_P(CheckerCatches, AFieldOutsideItsRange) {
  ScriptedBackend backend;
  backend.Type("z" + Repeat('8', 5) + "kk");
  std::vector<std::string> failures;
  RunChecker checker(backend, [&](const std::string& what) { failures.push_back(what); });
  bool applied = false;
  backend.onWait = [&] {
    // 20 is the highest blinkStep the checker allows, so this wait would pass if nothing were
    // changed.
    if (!applied && game.blinkStep == 20) {
      GetParam().apply();
      applied = true;
    }
    // Checked in the same wait as the change, before the program can use the bad value or
    // overwrite it.
    checker.AtWait();
  };
  EXPECT_EQ(RunProgramOn(backend), kExitCheckFailed);
  // Exactly one, since Fail ignores whatever follows the first broken rule.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(GetParam().field), std::string::npos) << failures[0];
}

// Cases are named by index because the field texts hold spaces and brackets, which gtest names
// cannot.
INSTANTIATE_TEST_SUITE_P(
    Fields, CheckerCatches,
    ::testing::Values(
        Corruption{"activePlayer is 3", [] { game.activePlayer = 3; }},
        Corruption{"activePlayer is 0", [] { game.activePlayer = 0; }},
        Corruption{"hit is stored as 2", [] { StoreByte(game.hit, 2); }},
        Corruption{"movementAllowed is stored as 255",
                   [] { StoreByte(game.movementAllowed, 255); }},
        Corruption{"traceStays is stored as 2", [] { StoreByte(game.traceStays, 2); }},
        Corruption{"angle is 181", [] { game.angle = 181; }},
        Corruption{"players[2].angle is -1", [] { game.players[2].angle = -1; }},
        Corruption{"speed is -0.1", [] { game.speed = -0.1; }},
        Corruption{"players[1].speed is nan",
                   [] { game.players[1].speed = std::numeric_limits<double>::quiet_NaN(); }},
        Corruption{"gravity is 1000", [] { game.gravity = 1000; }},
        Corruption{"fuel is -1", [] { game.fuel = -1; }},
        Corruption{"stepDelayMs is 1000", [] { game.stepDelayMs = 1000; }},
        Corruption{"blinkStep is 21", [] { game.blinkStep = 21; }}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(RunCheckerRun, PassesTheSameMatchUntouched) {
  ScriptedBackend backend;
  backend.Type("z" + Repeat('8', 5) + "\rkk");
  std::vector<std::string> failures;
  RunChecker checker(backend, [&](const std::string& what) { failures.push_back(what); });
  backend.onWait = [&] { checker.AtWait(); };
  EXPECT_EQ(RunProgramOn(backend), 0);
  EXPECT_TRUE(failures.empty()) << failures.front();
  // Guards against a checker that passes because it was hardly called or saw no flight.
  EXPECT_GT(checker.waits(), 300);
  EXPECT_GT(checker.flightSteps(), 50);
}

TEST(RunCheckerRun, ReportsAFlightGoingOnPastItsLanding) {
  // Halfway through the flight the bound is made much shorter than the steps already flown, as
  // a landing test that failed to end the flight would leave it.
  ScriptedBackend backend;
  backend.Type("z" + Repeat('8', 20) + "\rkk");
  std::vector<std::string> failures;
  RunChecker checker(backend, [&](const std::string& what) { failures.push_back(what); });
  backend.onWait = [&] {
    // 999 is still a legal gravity, so the invariants hold and the flight check has to catch this.
    // At 65 degrees and 20 m/s the new bound is 0.232 s, 12 steps plus 2, far below the 50 already
    // flown.
    if (std::llround(game.flightTime / 0.02) == 50) game.gravity = 999;
    checker.AtWait();
  };
  EXPECT_EQ(RunProgramOn(backend), kExitCheckFailed);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("flight still going at step 50"), std::string::npos) << failures[0];
}

}  // namespace
