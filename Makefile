# SPDX-License-Identifier: GPL-2.0-or-later
# Conveniences over CMake for installing and packaging; the build itself is CMake's.
#
#   make                      build everything (Release, in build/)
#   make install PREFIX=DIR   build the game and install it under DIR (default /usr/local);
#                             DESTDIR=... stages the install, as packagers expect
#   make uninstall            remove what the last `make install` from this build put in
#   make package              build the Debian package build/trajekton_VERSION_ARCH.deb with the
#                             browser page, its time stamps those of the last commit
#                             (SOURCE_DATE_EPOCH)
#   make screenshots          draw the documentation's pictures into docs/
#   make golden               draw the golden screens of the tests into tests/golden/ anew
#   make man-po               bring the man page's catalogues po/man/*.po in step with
#                             data/trajekton.6 (po4a), for its translators
#   make bench                build and run the benchmarks, the browser page's too
#   make web                  build the browser page build-web/trajekton.html (emscripten)

PREFIX ?= /usr/local
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all configure install uninstall package screenshots golden man-po bench web

all: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)

configure:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# The page browsers are given is installed too, built first where emscripten is at hand.
install: configure
	if command -v emcmake >/dev/null 2>&1; then $(MAKE) web; fi
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target installed_files
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD)

uninstall:
	DESTDIR="$(DESTDIR)" $(CMAKE) --build $(BUILD) --target uninstall

package: export SOURCE_DATE_EPOCH ?= $(shell scripts/source-date-epoch)
package: configure web
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target package

screenshots: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target screenshots

golden: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target golden

man-po: configure
	$(CMAKE) --build $(BUILD) --target man-po

# Both reports run even when the first misses a target; the exit status tells whether any did.
bench: configure web
	status=0; \
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench || status=$$?; \
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench_web || status=$$?; \
	exit $$status

web:
	scripts/install-deps web
	scripts/configure-build-web build-web
	$(CMAKE) --build build-web -j $(JOBS)
