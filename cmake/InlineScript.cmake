# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DPAGE=page.html -DSCRIPT=program.js -DOUTPUT=out.html -P InlineScript.cmake
# Puts the program's script into the page where the page says /*PROGRAM*/, so the page needs no
# other file.
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script, which would end the page's script early")
endif()
string(FIND "${page}" "/*PROGRAM*/" slot)
if(slot EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no /*PROGRAM*/ slot for the script")
endif()
string(REPLACE "/*PROGRAM*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
