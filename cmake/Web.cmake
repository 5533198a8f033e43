# SPDX-License-Identifier: GPL-2.0-or-later
# The browser page, build-web/trajekton.html: the game compiled by emscripten into one script
# (the WebAssembly inlined), and that script inlined into the page, so the page is one
# self-contained file that works from disk as from any web server. Configure with emcmake.

add_executable(trajekton_web src/app/page_main.cpp src/platform/web/page_keys.cpp
                             src/platform/web/web_backend.cpp)
target_link_libraries(trajekton_web PRIVATE game opponent seat_watch command_line platform_web_keys)
# Every wait sleeps in the browser's event loop: asyncify unwinds the program's stack to the page
# and rewinds it when the timer or a key wakes it. Its stack must hold the deepest wait (a field
# edit inside the menu inside the program); 4 KB, the default, does not.
target_link_options(trajekton_web PRIVATE
  -fexceptions
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=['PageSleep']"
  -sASYNCIFY_STACK_SIZE=65536
  -sSINGLE_FILE=1
  -sENVIRONMENT=web
  --no-entry
  "-sEXPORTED_FUNCTIONS=['_trajekton_run','_trajekton_key_down']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall']")
# emscripten's JavaScript optimiser needs acorn, which Debian keeps in /usr/share/nodejs; a Node.js
# from elsewhere does not look there by itself.
set(web_node_path "/usr/share/nodejs")
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  string(APPEND web_node_path ":$ENV{NODE_PATH}")
endif()
set_target_properties(trajekton_web PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${web_node_path}")

set(web_page_source ${CMAKE_SOURCE_DIR}/src/platform/web/page.html)
set(web_page ${CMAKE_BINARY_DIR}/trajekton.html)
add_custom_command(
  OUTPUT ${web_page}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${web_page_source} -DSCRIPT=$<TARGET_FILE:trajekton_web>
          -DOUTPUT=${web_page} -P ${CMAKE_SOURCE_DIR}/cmake/InlineScript.cmake
  DEPENDS trajekton_web ${web_page_source} ${CMAKE_SOURCE_DIR}/cmake/InlineScript.cmake
  COMMENT "Putting the page together: build-web/trajekton.html")
add_custom_target(web_page ALL DEPENDS ${web_page})
