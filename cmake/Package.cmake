# SPDX-License-Identifier: GPL-2.0-or-later
# `cpack` (or the `package` target) builds a Debian package of what Install.cmake installs, under
# /usr, laid out as Debian's policy wants a game: the binary in /usr/games, the copyright and the
# changelog in /usr/share/doc/trajekton. Its Depends line comes from dpkg-shlibdeps, so it names
# exactly the runtime libraries the binary links and never their -dev packages.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trajekton)
set(CPACK_PACKAGE_VENDOR "Trajekton")
set(CPACK_PACKAGE_CONTACT "${TRAJEKTON_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player artillery duel, a port of a 1990s DOS game")
set(CPACK_PACKAGE_DESCRIPTION
    "Two tanks stand on a flat ground line and two players take turns at one\n\
keyboard, setting the barrel angle and the muzzle speed and firing until a\n\
shell comes down on a tank. A faithful port of the DOS original in a\n\
scalable 640x480 window; the texts are in Czech.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
# Everything but the bin/ binary of a plain install; the games/ one instead.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};game;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRAJEKTON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRAJEKTON_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The relay's event loop is libwebsockets' libuv event library, which libwebsockets opens itself
# at run time: no binary names it, so dpkg-shlibdeps cannot find it.
# libpng too is opened by the program itself, at its first screenshot; the version is the one
# its shlibs file gives.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebsockets-evlib-uv, libpng16-16 (>= 1.6.2-1)")
# SDL's X11 message box, which tells a player why an online game ended, draws with the X server's
# core fonts; without any it shows nothing and the window just closes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-base")
# The binary's own directory tree as root-owned, world-readable files, whatever the build's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Reproducible: every time stamp in the package is the last commit's, however cpack is started
# (`make package` sets it already; a bare `cpack` gets it here).
set(TRAJEKTON_SOURCE_DATE_EPOCH_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/source-date-epoch)
configure_file(${CMAKE_SOURCE_DIR}/cmake/PackageTime.cmake.in
               ${CMAKE_BINARY_DIR}/PackageTime.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PackageTime.cmake)

include(CPack)

if(TRAJEKTON_TESTS)
  add_subdirectory(tests/package)
endif()
