# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DPAGE=page.html -DSCRIPT=program.js -DWASM=program.wasm -DZOPFLI=zopfli -DBASE64=base64
#       -DOUTPUT=out.html -P InlineScript.cmake
# Puts the program into the page, so the page needs no other file: its script where the page says
# /*PROGRAM*/, its WebAssembly module where the page says /*PROGRAM_WASM*/, gzipped (by zopfli,
# which packs smaller than gzip in the same format) and in base64. The page unpacks it with the
# browser's own DecompressionStream. Gzipped data is hardly compressible any further, so a server
# that gzips the page sends about as much as the module takes gzipped.
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script, which would end the page's script early")
endif()
foreach(slot "/*PROGRAM*/" "'/*PROGRAM_WASM*/'")
  string(FIND "${page}" "${slot}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${slot} slot for the program")
  endif()
endforeach()

execute_process(COMMAND ${ZOPFLI} --gzip -c ${WASM} OUTPUT_FILE ${OUTPUT}.wasm.gz
                RESULT_VARIABLE zopfli_result)
if(NOT zopfli_result EQUAL 0)
  message(FATAL_ERROR "${ZOPFLI} could not pack ${WASM}")
endif()
execute_process(COMMAND ${BASE64} -w 0 ${OUTPUT}.wasm.gz OUTPUT_VARIABLE wasm_base64
                RESULT_VARIABLE base64_result)
if(NOT base64_result EQUAL 0)
  message(FATAL_ERROR "${BASE64} could not encode ${OUTPUT}.wasm.gz")
endif()
file(REMOVE ${OUTPUT}.wasm.gz)

string(REPLACE "/*PROGRAM*/" "${script}" page "${page}")
string(REPLACE "'/*PROGRAM_WASM*/'" "'${wasm_base64}'" page "${page}")
file(WRITE ${OUTPUT} "${page}")
