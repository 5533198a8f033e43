// SPDX-License-Identifier: GPL-2.0-or-later
// A backend around another one (a recorder, a replayer, the computer at the keyboard): every call
// goes through to the inner backend; a wrapper overrides only what it watches or adds. Likewise
// the sink such a wrapper hands the inner backend: every call goes through to the machine's.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/backend/backend.h"

class BackendWrapper : public Backend {
 public:
  explicit BackendWrapper(Backend& inner) : inner_(inner) {}

  bool Open() override { return inner_.Open(); }
  void Present(const Frame& frame) override { inner_.Present(frame); }
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    inner_.WaitEvents(deadline, input);
  }
  TimeNs Now() override { return inner_.Now(); }
  TimeNs TimeOfDay() override { return inner_.TimeOfDay(); }
  uint64_t RandomSeed(InputSink& input) override { return inner_.RandomSeed(input); }
  TimeNs FramePeriod() override { return inner_.FramePeriod(); }
  TimeNs WakeSlack() override { return inner_.WakeSlack(); }
  void WriteConsole(std::string_view bytes) override { inner_.WriteConsole(bytes); }
  void EndAtOnce(int exitCode, InputSink& input) override { inner_.EndAtOnce(exitCode, input); }
  void ShowStatus(std::string_view text) override { inner_.ShowStatus(text); }
  void ShowEnding(std::string_view heading, std::string_view line) override {
    inner_.ShowEnding(heading, line);
  }
  void Wake() override { inner_.Wake(); }

 protected:
  Backend& inner_;
};

class InputSinkWrapper : public InputSink {
 public:
  explicit InputSinkWrapper(InputSink& machine) : machine_(machine) {}

  int KeystrokesWaiting() const override { return machine_.KeystrokesWaiting(); }
  uint64_t KeyReadsDone() const override { return machine_.KeyReadsDone(); }
  bool Keystroke(PcKey key) override { return machine_.Keystroke(key); }
  void Quit(int exitCode) override { machine_.Quit(exitCode); }

 protected:
  ~InputSinkWrapper() = default;
  InputSink& machine_;
};
