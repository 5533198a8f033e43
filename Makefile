# Conveniences over CMake for installing and packaging; the build itself is CMake's.
#
#   make                      build everything (Release, in build/)
#   make install PREFIX=DIR   build the game and install it under DIR (default /usr/local);
#                             DESTDIR=... stages the install, as packagers expect
#   make package              build the Debian package build/trajekton_VERSION_ARCH.deb
#   make screenshots          draw the documentation's pictures into docs/
#   make golden               draw the golden screens of the tests into tests/golden/ anew
#   make bench                build and run the benchmarks

PREFIX ?= /usr/local
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all configure install package screenshots golden bench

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

golden: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target golden

bench: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench
