# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DPOT=po/man/trajekton.6.pot -P ManTemplateHeader.cmake
# po4a writes the man page's template with gettext's placeholder comment at its head whenever it
# writes it anew; this puts the project's own lines there instead (the licence, what the file is),
# so the template says what every other catalogue in po/ says.
file(READ ${POT} pot)
string(FIND "${pot}" "#, fuzzy\nmsgid \"\"" header_end)
if(header_end EQUAL -1)
  message(FATAL_ERROR "${POT}: no header entry where po4a puts it")
endif()
string(SUBSTRING "${pot}" ${header_end} -1 rest)
file(WRITE ${POT}
     "# SPDX-License-Identifier: GPL-2.0-or-later\n"
     "# The manual page of Trajekton: the template of its translations (po4a, from data/trajekton.6).\n"
     "${rest}")
