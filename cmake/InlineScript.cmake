# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DPAGE=page.html -DSCRIPT=program.js -DWASM=program.wasm -DZOPFLI=zopfli -DBASE64=base64
#       -DTERSER=terser -DNODE_PATH=path -DWORDS=page_words.js -DOUTPUT=out.html -P InlineScript.cmake
# Puts the program into the page, so the page needs no other file: its script where the page says
# /*PROGRAM*/, its WebAssembly module where the page says /*PROGRAM_WASM*/, gzipped (by zopfli,
# which packs smaller than gzip in the same format) and in base64. The page decodes it with the
# browser's own base64 decoder and streams it through DecompressionStream into the streaming
# compiler. Gzipped data is hardly compressible any further, so a server that gzips the page
# sends about as much as the module takes gzipped. The page's own script, its first plain
# <script>, is shortened by terser as the program's is: its comments are for its readers. The
# page's own words, generated from the catalogues in po/, go where its script says /*PAGE_WORDS*/
# before that.
file(READ ${PAGE} page)
string(FIND "${page}" "/*PAGE_WORDS*/" words_at)
if(words_at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no /*PAGE_WORDS*/ slot for its words")
endif()
file(READ ${WORDS} words)
string(REPLACE "/*PAGE_WORDS*/" "${words}" page "${page}")
# What the page says of itself before its script runs, for whoever reads only its head (a link's
# preview, a search engine): the description in the original's language, the words' first.
string(JSON first_language MEMBER "${words}" 0)
string(JSON description GET "${words}" ${first_language} description)
string(REPLACE "&" "&amp;" description "${description}")
string(REPLACE "\"" "&quot;" description "${description}")
string(REPLACE "<" "&lt;" description "${description}")
string(REPLACE "/*PAGE_DESCRIPTION*/" "${description}" page "${page}")
string(FIND "${page}" "<script>" own_open)
if(own_open EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no script of its own")
endif()
math(EXPR own_start "${own_open} + 8")
string(SUBSTRING "${page}" ${own_start} -1 from_own)
string(FIND "${from_own}" "</script>" own_length)
if(own_length EQUAL -1)
  message(FATAL_ERROR "${PAGE}: its own script does not end")
endif()
math(EXPR own_close "${own_start} + ${own_length}")
string(SUBSTRING "${page}" ${own_start} ${own_length} own_script)
file(WRITE ${OUTPUT}.page.js "${own_script}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${NODE_PATH}
                        ${TERSER} ${OUTPUT}.page.js --compress --mangle
                OUTPUT_VARIABLE own_short RESULT_VARIABLE terser_result)
file(REMOVE ${OUTPUT}.page.js)
if(NOT terser_result EQUAL 0)
  message(FATAL_ERROR "${TERSER} could not shorten the script of ${PAGE}")
endif()
string(SUBSTRING "${page}" 0 ${own_start} before_own)
string(SUBSTRING "${page}" ${own_close} -1 after_own)
# The style sheet without its comments, its lines' indents and its runs of blanks, which are
# for its readers too.
string(FIND "${before_own}" "<style>" style_open)
string(FIND "${before_own}" "</style>" style_close)
if(style_open EQUAL -1 OR style_close LESS style_open)
  message(FATAL_ERROR "${PAGE} has no style sheet before its script")
endif()
math(EXPR style_start "${style_open} + 7")
math(EXPR style_length "${style_close} - ${style_start}")
string(SUBSTRING "${before_own}" 0 ${style_start} before_style)
string(SUBSTRING "${before_own}" ${style_start} ${style_length} style)
string(SUBSTRING "${before_own}" ${style_close} -1 after_style)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" style "${style}")
string(REGEX REPLACE "\n[ ]+" "\n" style "${style}")
string(REGEX REPLACE "\n\n+" "\n" style "${style}")
string(REGEX REPLACE "\n" " " style "${style}")
string(REGEX REPLACE "[ ]+" " " style "${style}")  # no string in it holds two blanks
string(REGEX REPLACE "([:;,{}]) " "\\1" style "${style}")
string(REGEX REPLACE " ([{}])" "\\1" style "${style}")
string(REPLACE ";}" "}" style "${style}")
set(page "${before_style}${style}${after_style}${own_short}${after_own}")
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
