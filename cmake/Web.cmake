# SPDX-License-Identifier: GPL-2.0-or-later
# The browser page, build-web/trajekton.html: the game compiled by emscripten into a script and a
# WebAssembly module, both inlined into the page (the module gzipped, in base64), so the page is
# one self-contained file that works from disk as from any web server. Configure with emcmake.

find_program(NODE_PROGRAM node REQUIRED)
find_program(WASM_DIS_PROGRAM wasm-dis REQUIRED)  # binaryen's, which emscripten brings
find_program(WASM_OPT_PROGRAM wasm-opt REQUIRED)  # binaryen's too
find_program(ZOPFLI_PROGRAM zopfli REQUIRED)
find_program(BASE64_PROGRAM base64 REQUIRED)
find_program(TERSER_PROGRAM terser REQUIRED)

# Online play is a small part of the game's time and a large part of its code: in the page, where
# every byte is downloaded, it is compiled for size.
foreach(library net net_address recording command_line seat_watch)
  target_compile_options(${library} PRIVATE -Oz)
endforeach()
set_source_files_properties(src/app/online_game.cpp src/app/page_main.cpp PROPERTIES COMPILE_OPTIONS -Oz)
# So is what runs once a key at most: the menus, the screens of text, their texts, and turning a
# browser's key into the PC's. Drawing, flights and the computer's search stay fast.
set_source_files_properties(
  src/game/program.cpp src/game/title.cpp src/game/menu.cpp src/game/info_screen.cpp
  src/game/texts.cpp src/support/convert.cpp src/support/input_field.cpp src/platform/keymap.cpp
  src/platform/console.cpp src/platform/web/page_keys.cpp src/platform/web/dom_key.cpp
  PROPERTIES COMPILE_OPTIONS -Oz)

set(web_sources src/app/page_main.cpp src/app/online_game.cpp src/platform/web/page_keys.cpp
                src/net/page_link.cpp src/platform/web/web_backend.cpp
                src/platform/web/page_halt.cpp)
set(web_libraries game opponent seat_watch net command_line platform_web_keys)
# Every wait sleeps in the browser's event loop: asyncify unwinds the program's stack to the page
# and rewinds it when the timer or a key wakes it. Its stack must hold the deepest wait (a field
# edit inside the menu inside the program); 4 KB, the default, does not. MODULARIZE makes the
# script a factory, createTrajekton, so that every run of the program is an instance of its own.
# emmalloc is emscripten's small allocator: the program allocates little, and mostly at its start.
# The runtime takes from the page nothing but instantiateWasm, and leaves out what only browsers
# older than the page's DecompressionStream would need (TextDecoder fallback, polyfills) and what
# the program never asks for (errno, eval).
set(web_link_options
  -Oz
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=['PageSleep']"
  -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1
  -sEXPORT_NAME=createTrajekton
  -sENVIRONMENT=web
  -sMALLOC=emmalloc
  "-sINCOMING_MODULE_JS_API=['instantiateWasm']"
  -sTEXTDECODER=2
  -sPOLYFILL=0
  -sSUPPORT_ERRNO=0
  -sDYNAMIC_EXECUTION=0
  --no-entry
  "-sEXPORTED_FUNCTIONS=['_trajekton_run','_trajekton_key_down']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall']")
# emscripten's JavaScript optimiser needs acorn, which Debian keeps in /usr/share/nodejs; a Node.js
# from elsewhere does not look there by itself.
set(web_node_path "/usr/share/nodejs")
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  string(APPEND web_node_path ":$ENV{NODE_PATH}")
endif()
set(web_linker_launcher "${CMAKE_COMMAND};-E;env;NODE_PATH=${web_node_path}")

# Asyncify need only instrument the functions that can be on the stack during a sleep, but by
# itself it takes every indirect call for one that might sleep, and instruments most of the
# program. So the program is linked twice: first with nothing instrumented and its function names
# kept, from which tools/sleeping_functions.mjs lists the functions that can sleep (resolving
# indirect calls by their signature); then with asyncify limited to that list. Both links see the
# same module up to asyncify, so the names match.
add_executable(trajekton_web_uninstrumented ${web_sources})
target_link_libraries(trajekton_web_uninstrumented PRIVATE ${web_libraries})
target_link_options(trajekton_web_uninstrumented PRIVATE ${web_link_options}
                    "-sASYNCIFY_REMOVE=['*']" --profiling-funcs)
set_target_properties(trajekton_web_uninstrumented PROPERTIES
  CXX_LINKER_LAUNCHER "${web_linker_launcher}")

set(web_uninstrumented_wasm ${CMAKE_BINARY_DIR}/trajekton_web_uninstrumented.wasm)
set(web_sleeping_functions ${CMAKE_BINARY_DIR}/sleeping_functions.txt)
add_custom_command(
  OUTPUT ${web_sleeping_functions}
  COMMAND ${WASM_DIS_PROGRAM} ${web_uninstrumented_wasm} -o ${CMAKE_BINARY_DIR}/trajekton_web_uninstrumented.wat
  COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/tools/sleeping_functions.mjs
          ${CMAKE_BINARY_DIR}/trajekton_web_uninstrumented.wat ${web_sleeping_functions} PageSleep
  DEPENDS trajekton_web_uninstrumented ${CMAKE_SOURCE_DIR}/tools/sleeping_functions.mjs
  COMMENT "Listing the functions that can sleep in the page")
add_custom_target(web_sleeping_functions DEPENDS ${web_sleeping_functions})

add_executable(trajekton_web ${web_sources})
target_link_libraries(trajekton_web PRIVATE ${web_libraries})
target_link_options(trajekton_web PRIVATE ${web_link_options}
                    "-sASYNCIFY_ONLY=@${web_sleeping_functions}")
add_dependencies(trajekton_web web_sleeping_functions)
set_target_properties(trajekton_web PROPERTIES
  CXX_LINKER_LAUNCHER "${web_linker_launcher}"
  LINK_DEPENDS ${web_sleeping_functions})

# emscripten's minifier leaves the names of its runtime as they are; everything of the script is
# inside the factory, so terser can shorten them all but the factory's own name.
set(web_script ${CMAKE_BINARY_DIR}/trajekton_web.min.js)
add_custom_command(
  OUTPUT ${web_script}
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${web_node_path}
          ${TERSER_PROGRAM} $<TARGET_FILE:trajekton_web> --compress --mangle -o ${web_script}
  DEPENDS trajekton_web
  COMMENT "Shortening the program's script")

# The link optimises the module before asyncify instruments it and only tidies it after; one more
# pass for size over the instrumented module takes half a kilobyte off the page, gzipped.
set(web_wasm ${CMAKE_BINARY_DIR}/trajekton_web.small.wasm)
add_custom_command(
  OUTPUT ${web_wasm}
  COMMAND ${WASM_OPT_PROGRAM} ${CMAKE_BINARY_DIR}/trajekton_web.wasm -Oz -o ${web_wasm}
  DEPENDS trajekton_web
  COMMENT "Shortening the program's module")

set(web_page_source ${CMAKE_SOURCE_DIR}/src/platform/web/page.html)
set(web_page ${CMAKE_BINARY_DIR}/trajekton.html)
add_custom_command(
  OUTPUT ${web_page}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${web_page_source} -DSCRIPT=${web_script}
          -DWASM=${web_wasm} -DZOPFLI=${ZOPFLI_PROGRAM}
          -DBASE64=${BASE64_PROGRAM} -DTERSER=${TERSER_PROGRAM} -DNODE_PATH=${web_node_path}
          -DWORDS=${TRAJEKTON_PAGE_WORDS_FILE} -DOUTPUT=${web_page}
          -P ${CMAKE_SOURCE_DIR}/cmake/InlineScript.cmake
  DEPENDS ${web_script} ${web_wasm} ${web_page_source} ${CMAKE_SOURCE_DIR}/cmake/InlineScript.cmake
          ${TRAJEKTON_PAGE_WORDS_FILE} catalogue_tables
  COMMENT "Putting the page together: build-web/trajekton.html")
add_custom_target(web_page ALL DEPENDS ${web_page})
