# Where a Linux game goes: the binary, a desktop entry, icons in the hicolor theme and a man page
# in section 6, all under the GNU directories of CMAKE_INSTALL_PREFIX. The binary carries its fonts
# compiled in, so nothing else is needed at run time and it starts from any directory.

include(GNUInstallDirs)

install(TARGETS trajekton RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/data/trajekton.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size IN LISTS TRAJEKTON_ICON_SIZES)
  install(FILES ${TRAJEKTON_ICON_DIR}/trajekton-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME trajekton.png)
endforeach()

# Man pages are installed compressed, as Debian and most distributions keep them; -n leaves the
# time stamp out so the file is the same from build to build.
set(TRAJEKTON_MAN_PAGE ${CMAKE_SOURCE_DIR}/data/trajekton.6)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(man_gz ${CMAKE_BINARY_DIR}/man/trajekton.6.gz)
  add_custom_command(
    OUTPUT ${man_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9n -c ${TRAJEKTON_MAN_PAGE} > ${man_gz}
    DEPENDS ${TRAJEKTON_MAN_PAGE}
    COMMENT "Compressing the man page")
  add_custom_target(man_page ALL DEPENDS ${man_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  add_custom_target(man_page)
  install(FILES ${TRAJEKTON_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# Just what the install rules take from the build, so `make install` need not build the tests.
add_custom_target(installed_files DEPENDS trajekton icons man_page)
