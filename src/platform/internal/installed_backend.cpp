// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/internal/installed_backend.h"

#include <cstdio>
#include <cstdlib>

namespace {

Backend* installed = nullptr;

}  // namespace

Backend& InstalledBackend() {
  if (!installed) {
    // A service called outside a BackendScope is a programming error, not a user's.
    std::fputs("trajekton: a platform service ran with no backend installed\n", stderr);
    std::abort();
  }
  return *installed;
}

bool BackendInstalled() {
  return installed != nullptr;
}

void SetInstalledBackend(Backend* backend) {
  installed = backend;
}
