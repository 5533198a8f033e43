# SPDX-License-Identifier: GPL-2.0-or-later
# Each layer's headers under an include folder of its own (a link to its folder of src/ in the
# build tree), given to a library only with the layers it may use, so that an include of a layer
# it may not use does not compile; scripts/check-layers checks the same rules on the sources.
# The platform's folder leaves out its backend interface (src/platform/backend/), which only the
# backends, the wrappers around them and the composition see; the game's leaves out its state
# record, which the layers above read through the game's view of its course, and only the game
# itself and the tests and tools that set up or assert on its state see.
set(TRAJEKTON_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

# $1: the include folder's name; the rest: the entries of src/ (folders or files) it shows, each
# as the relative path under src/ it is included by.
function(trajekton_layer_include name)
  set(root ${TRAJEKTON_LAYERS_DIR}/${name})
  # Links left from an earlier configuration (an entry since removed) must not answer.
  file(GLOB_RECURSE old_links LIST_DIRECTORIES true ${root}/*)
  foreach(link IN LISTS old_links)
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    endif()
  endforeach()
  foreach(entry IN LISTS ARGN)
    get_filename_component(parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${entry} ${root}/${entry} SYMBOLIC)
  endforeach()
  set(layer_${name} ${root} PARENT_SCOPE)
endfunction()

file(GLOB platform_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/platform/*)
list(REMOVE_ITEM platform_entries platform/backend)
trajekton_layer_include(platform ${platform_entries})
trajekton_layer_include(backend platform/backend)
set(game_state_entries game/game_state.h)
file(GLOB game_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/game/*)
list(REMOVE_ITEM game_entries ${game_state_entries})
trajekton_layer_include(game ${game_entries})
trajekton_layer_include(game_state ${game_state_entries})
foreach(layer support opponent recording net app)
  trajekton_layer_include(${layer} ${layer})
endforeach()
