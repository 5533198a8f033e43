# SPDX-License-Identifier: GPL-2.0-or-later
# Where a Linux game goes: the binary, a desktop entry, icons in the hicolor theme, the AppStream
# metainfo, a man page in section 6 and the licence, all under the GNU directories of
# CMAKE_INSTALL_PREFIX. The binary carries its fonts compiled in, so nothing else is needed at
# run time and it starts from any directory.
#
# Two components: "game" is everything but the binary; "local" is the binary in bin/, for
# `make install`; "debian" is the binary in games/ as Debian's policy has it, stripped the way
# dh_strip does, plus lintian's overrides: only the package installs it.

include(GNUInstallDirs)

install(TARGETS trajekton RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT local)
install(TARGETS trajekton RUNTIME DESTINATION games COMPONENT debian EXCLUDE_FROM_ALL)
# The network library in the program's private library folder, where the binary looks for it
# (TRAJEKTON_ONLINE_LIBRARY_DIRS in CMakeLists.txt): the install's lib folder, and the package's
# multiarch one.
install(TARGETS trajekton-online LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/trajekton
        COMPONENT local)
# A library is read, never run: the package's is not executable, as Debian's policy has it.
install(TARGETS trajekton-online LIBRARY DESTINATION ${TRAJEKTON_PACKAGE_LIBRARY_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT debian EXCLUDE_FROM_ALL)
# The compiler's version strings serve nobody at run time; a distribution removes them.
find_program(OBJCOPY_PROGRAM NAMES ${CMAKE_OBJCOPY} objcopy)
if(OBJCOPY_PROGRAM)
  foreach(file games/trajekton ${TRAJEKTON_PACKAGE_LIBRARY_DIR}/libtrajekton-online.so)
    install(CODE "execute_process(COMMAND ${OBJCOPY_PROGRAM} --remove-section=.comment
                    --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                    COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT debian EXCLUDE_FROM_ALL)
  endforeach()
endif()
# The relay as a system service, naming the binary where each component puts it (the package's
# prefix is /usr). systemd looks for units in lib/systemd/system of a prefix, never in a
# multiarch lib/ folder.
# Both units shut the relay in alike: the lines are kept once, without their heading comment.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/data/trajekton-relay-sandbox.conf)
file(READ ${CMAKE_SOURCE_DIR}/data/trajekton-relay-sandbox.conf TRAJEKTON_RELAY_SANDBOX)
string(REGEX REPLACE "^(#[^\n]*\n)+" "" TRAJEKTON_RELAY_SANDBOX "${TRAJEKTON_RELAY_SANDBOX}")
foreach(component local debian)
  if(component STREQUAL "local")
    set(TRAJEKTON_RELAY_BINARY ${CMAKE_INSTALL_FULL_BINDIR}/trajekton)
    set(unit_exclude "")
  else()
    set(TRAJEKTON_RELAY_BINARY /usr/games/trajekton)
    set(unit_exclude EXCLUDE_FROM_ALL)
  endif()
  # The single relay, and the template of several behind nginx (an instance a shard).
  foreach(unit trajekton-relay trajekton-relay@)
    configure_file(${CMAKE_SOURCE_DIR}/data/${unit}.service.in
                   ${CMAKE_BINARY_DIR}/data/${component}/${unit}.service @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/data/${component}/${unit}.service
            DESTINATION lib/systemd/system COMPONENT ${component} ${unit_exclude})
  endforeach()
endforeach()

# The page a host or a relay gives browsers, from the browser build (make web) when it has been
# built: the program looks for it here.
# (Not install(FILES ... OPTIONAL), which leaves an empty folder without it.)
install(CODE "if(EXISTS \"${TRAJEKTON_WEB_PAGE}\")
                file(INSTALL \"${TRAJEKTON_WEB_PAGE}\"
                     DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/trajekton\")
              endif()"
        COMPONENT game)

install(FILES ${CMAKE_SOURCE_DIR}/data/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME trajekton
        COMPONENT debian EXCLUDE_FROM_ALL)
# With the page, lintian's word on it and why it does not apply.
install(CODE "if(EXISTS \"${TRAJEKTON_WEB_PAGE}\")
                file(READ \"${CMAKE_SOURCE_DIR}/data/lintian-overrides-page\" page_overrides)
                file(APPEND \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides/trajekton\"
                     \"\${page_overrides}\")
              endif()"
        COMPONENT debian EXCLUDE_FROM_ALL)

# The application id names the desktop entry, the icons and the metainfo, as software centres
# look them up.
set(TRAJEKTON_SCREENSHOT_URL "${TRAJEKTON_HOMEPAGE}docs/"
    CACHE STRING "Where the metainfo's screenshots (the pictures of docs/) are published")
set(data_out ${CMAKE_BINARY_DIR}/data)
set(TRAJEKTON_LANGUAGE_ACTION_IDS)
foreach(language IN LISTS TRAJEKTON_LANGUAGES)
  string(APPEND TRAJEKTON_LANGUAGE_ACTION_IDS "lang-${language};")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/data/trajekton.desktop.in
               ${data_out}/english/${TRAJEKTON_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/trajekton.metainfo.xml.in
               ${data_out}/english/${TRAJEKTON_APP_ID}.metainfo.xml @ONLY)

# The translations of the desktop entry and of the metainfo come from po/, merged by msgfmt,
# which reads the catalogues LINGUAS names from one folder: a copy of po/ in the build.
find_program(MSGFMT_PROGRAM msgfmt REQUIRED)
set(po_copy ${CMAKE_BINARY_DIR}/po)
string(REPLACE ";" " " linguas "${TRAJEKTON_LANGUAGES}")
file(WRITE ${po_copy}/LINGUAS "${linguas}\n")
set(desktop_english ${data_out}/english/${TRAJEKTON_APP_ID}.desktop)
set(desktop_with_actions ${data_out}/english/with-actions/${TRAJEKTON_APP_ID}.desktop)
add_custom_command(
  OUTPUT ${data_out}/${TRAJEKTON_APP_ID}.desktop ${data_out}/${TRAJEKTON_APP_ID}.metainfo.xml
  COMMAND ${CMAKE_COMMAND} -E copy ${TRAJEKTON_PO_FILES} ${po_copy}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${data_out}/english/with-actions
  COMMAND ${CMAKE_COMMAND} -E cat ${desktop_english} ${TRAJEKTON_LANGUAGE_ACTIONS_FILE}
          > ${desktop_with_actions}
  COMMAND ${MSGFMT_PROGRAM} --desktop --template=${desktop_with_actions} -d ${po_copy}
          -o ${data_out}/${TRAJEKTON_APP_ID}.desktop
  COMMAND ${MSGFMT_PROGRAM} --xml --template=${data_out}/english/${TRAJEKTON_APP_ID}.metainfo.xml
          -d ${po_copy} -o ${data_out}/${TRAJEKTON_APP_ID}.metainfo.xml
  DEPENDS ${TRAJEKTON_PO_FILES} ${desktop_english} ${TRAJEKTON_LANGUAGE_ACTIONS_FILE}
          ${data_out}/english/${TRAJEKTON_APP_ID}.metainfo.xml
  COMMENT "Translating the desktop entry and the metainfo")
add_custom_target(metadata ALL
  DEPENDS ${data_out}/${TRAJEKTON_APP_ID}.desktop ${data_out}/${TRAJEKTON_APP_ID}.metainfo.xml)
add_dependencies(metadata catalogue_tables)
configure_file(${CMAKE_SOURCE_DIR}/data/copyright ${data_out}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog ${data_out}/changelog @ONLY)

install(FILES ${data_out}/${TRAJEKTON_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${data_out}/${TRAJEKTON_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${data_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
# The nginx sites that put the relay, or several, behind a web server holding the site's
# certificate.
install(FILES ${CMAKE_SOURCE_DIR}/data/nginx/trajekton-relay.conf
              ${CMAKE_SOURCE_DIR}/data/nginx/trajekton-relays.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT game)

foreach(size IN LISTS TRAJEKTON_ICON_SIZES)
  install(FILES ${TRAJEKTON_ICON_DIR}/trajekton-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TRAJEKTON_APP_ID}.png COMPONENT game)
endforeach()

# Man pages and the changelog are installed compressed, as Debian and most distributions keep
# them; -n leaves the time stamp out so the file is the same from build to build.
set(TRAJEKTON_MAN_PAGE ${CMAKE_SOURCE_DIR}/data/trajekton.6)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(man_gz ${CMAKE_BINARY_DIR}/man/trajekton.6.gz)
  set(changelog_gz ${data_out}/changelog.gz)
  add_custom_command(
    OUTPUT ${man_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9n -c ${TRAJEKTON_MAN_PAGE} > ${man_gz}
    DEPENDS ${TRAJEKTON_MAN_PAGE}
    COMMENT "Compressing the man page")
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND ${GZIP_PROGRAM} -9n -c ${data_out}/changelog > ${changelog_gz}
    DEPENDS ${data_out}/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(man_page ALL DEPENDS ${man_gz} ${changelog_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
else()
  add_custom_target(man_page)
  install(FILES ${TRAJEKTON_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
  install(FILES ${data_out}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
endif()

# The man page in the other languages: po4a writes each from data/trajekton.6 and its catalogue
# po/man/LANG.po (the languages are those po/man/po4a.cfg names), leaving po/ as it is; a paragraph
# not yet translated stays English. They go to the man folder of their language, compressed as the
# English one is. `make man-po` brings the catalogues in step after data/trajekton.6 changed.
find_program(PO4A_PROGRAM po4a REQUIRED)
set(man_po4a_config ${CMAKE_SOURCE_DIR}/po/man/po4a.cfg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${man_po4a_config})
file(STRINGS ${man_po4a_config} man_languages_line REGEX "^\\[po4a_langs\\]")
string(REGEX REPLACE "^\\[po4a_langs\\][ ]*" "" man_languages "${man_languages_line}")
separate_arguments(TRAJEKTON_MAN_LANGUAGES UNIX_COMMAND "${man_languages}")
set(man_translated)
set(man_catalogues)
foreach(language IN LISTS TRAJEKTON_MAN_LANGUAGES)
  list(APPEND man_translated ${CMAKE_BINARY_DIR}/man/${language}/trajekton.6)
  list(APPEND man_catalogues ${CMAKE_SOURCE_DIR}/po/man/${language}.po)
endforeach()
add_custom_command(
  OUTPUT ${man_translated}
  # --force: by itself po4a keeps a translated page it finds, however old.
  COMMAND ${PO4A_PROGRAM} --no-update --force --srcdir ${CMAKE_SOURCE_DIR}
          --destdir ${CMAKE_BINARY_DIR} ${man_po4a_config}
  DEPENDS ${TRAJEKTON_MAN_PAGE} ${man_po4a_config} ${man_catalogues}
  COMMENT "Translating the man page")
add_custom_target(man-po
  COMMAND ${PO4A_PROGRAM} --no-translations --srcdir ${CMAKE_SOURCE_DIR}
          --destdir ${CMAKE_SOURCE_DIR} ${man_po4a_config}
  COMMAND ${CMAKE_COMMAND} -DPOT=${CMAKE_SOURCE_DIR}/po/man/trajekton.6.pot
          -P ${CMAKE_SOURCE_DIR}/cmake/ManTemplateHeader.cmake
  COMMENT "Bringing po/man/ in step with data/trajekton.6"
  VERBATIM)
set(man_translated_installed)
foreach(language IN LISTS TRAJEKTON_MAN_LANGUAGES)
  set(page ${CMAKE_BINARY_DIR}/man/${language}/trajekton.6)
  if(GZIP_PROGRAM)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${GZIP_PROGRAM} -9n -c ${page} > ${page}.gz
      DEPENDS ${page}
      COMMENT "Compressing the man page (${language})")
    set(page ${page}.gz)
  endif()
  list(APPEND man_translated_installed ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man6 COMPONENT game)
endforeach()
add_custom_target(man_pages_translated ALL DEPENDS ${man_translated_installed})
add_dependencies(man_page man_pages_translated)

# Just what the install rules take from the build, so `make install` need not build the tests.
add_custom_target(installed_files DEPENDS trajekton trajekton-online icons man_page metadata)

# `make uninstall`: removes what the last install put in, as CMake's manifest of it lists.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing the installed files")
