# Conveniences over CMake for installing and packaging; the build itself is CMake's.
#
#   make                      build everything (Release, in build/)
#   make install PREFIX=DIR   build the game and install it under DIR (default /usr/local);
#                             DESTDIR=... stages the install, as packagers expect
#   make package              build the Debian package build/trajekton_VERSION_ARCH.deb
#   make screenshots          draw the documentation's pictures into docs/
#   make bench                build and run the benchmarks, the browser page's too
#   make web                  build the browser page build-web/trajekton.html (emscripten)

PREFIX ?= /usr/local
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all configure install package screenshots bench web

all: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)

configure:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

install: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target installed_files
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD)

package: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target package

screenshots: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target screenshots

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
