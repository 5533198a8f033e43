// SPDX-License-Identifier: GPL-2.0-or-later
#include "scripted_backend.h"

void ScriptedBackend::AddKey(PcKey key, TimeNs at) {
  script_.push_back({false, key, 0, at});
}

void ScriptedBackend::Type(std::string_view chars, TimeNs at) {
  for (const char c : chars) AddKey({static_cast<uint8_t>(c), 0}, at);
}

void ScriptedBackend::AddExtended(uint8_t scan, TimeNs at) {
  AddKey({0, scan}, at);
}

void ScriptedBackend::AddQuit(int exitCode, TimeNs at) {
  script_.push_back({true, {}, exitCode, at});
}

void ScriptedBackend::WaitEvents(TimeNs deadline, InputSink& input) {
  if (onWait) onWait();
  if (quitNow_) {
    input.Quit(*quitNow_);
    quitNow_.reset();
    return;
  }
  // The next scripted event comes when the clock reaches its time; one without a time when the
  // keyboard buffer is empty.
  const bool asked = typesWhenAsked ? WaitsForKey(deadline, input) : input.KeystrokesWaiting() == 0;
  const bool due =
      !script_.empty() && (script_.front().at < 0 ? asked : script_.front().at <= deadline);
  if (due) {
    const Event event = script_.front();
    script_.pop_front();
    RunClockTo(event.at);
    if (event.quit) {
      input.Quit(event.exitCode);
    } else {
      input.Keystroke(event.key);
    }
    return;
  }
  if (deadline == kForever) {
    // Nothing more will ever come: a real user would sit here for ever; a test ends instead.
    input.Quit(kExitScriptEnded);
    return;
  }
  RunClockTo(deadline);
}
