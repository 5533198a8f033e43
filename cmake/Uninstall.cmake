# SPDX-License-Identifier: GPL-2.0-or-later
# Removes every file of an install manifest (cmake -DMANIFEST=FILE -P Uninstall.cmake), then the
# directories the install left empty below the game's own ones. DESTDIR applies as for the install.

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest at ${MANIFEST}: nothing was installed from this build")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()
# Only the directories that belong to the game alone; shared ones (bin, share/applications, the
# icon theme's) stay even when empty.
foreach(file IN LISTS installed)
  get_filename_component(dir "$ENV{DESTDIR}${file}" DIRECTORY)
  if(dir MATCHES "/doc/trajekton$" AND IS_DIRECTORY "${dir}")
    file(GLOB left "${dir}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
