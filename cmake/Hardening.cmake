# SPDX-License-Identifier: GPL-2.0-or-later
# The hardening a distribution builds its games with (Debian's "hardening=+all"), for every build
# way: `make`, `make install`, `make package`, a bare CMake build. Not with the sanitizers, whose
# run-time libraries clash with FORTIFY's checked functions and with bind-now.

# A browser build has no ELF binary to harden: its toolchain and its own sandbox are what count.
if(EMSCRIPTEN)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Position-independent executables, and -fPIE rather than CMake's -fPIC for the static
# libraries too: everything ends up in an executable, and -fPIC would let every global function
# be interposed, so the compiler could no longer inline one into its neighbours (the pixel
# routines would lose a tenth of their speed).
check_pie_supported(OUTPUT_VARIABLE pie_message LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  # A target that asks for -fPIC (a shared library) gets CMake's instead.
  add_compile_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:POSITION_INDEPENDENT_CODE>>>:-fPIE>")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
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
check_linker_flag(CXX "LINKER:-z,relro,-z,now" have_full_relro)
if(have_full_relro)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
