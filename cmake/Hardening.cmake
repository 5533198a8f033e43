# SPDX-License-Identifier: GPL-2.0-or-later
# The hardening a distribution builds its games with (Debian's "hardening=+all"), for every build
# way: `make`, `make install`, `make package`, a bare CMake build. Not with the sanitizers, whose
# run-time libraries clash with FORTIFY's checked functions and with bind-now.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(OUTPUT_VARIABLE pie_message LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  message(WARNING "The linker cannot make position-independent executables: ${pie_message}")
endif()

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "have${flag}" have_flag)
  check_cxx_compiler_flag(${flag} ${have_flag})
  if(${have_flag})
    add_compile_options(${flag})
  endif()
endforeach()

# FORTIFY needs the optimiser to see the sizes it checks; without it glibc warns and does nothing.
# An earlier definition (a compiler that sets its own level) is replaced rather than redefined.
add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
                    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")

# Full RELRO: the relocation tables become read-only once every symbol is bound at start-up.
add_link_options(LINKER:-z,relro LINKER:-z,now)
