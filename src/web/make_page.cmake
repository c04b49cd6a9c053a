cmake_minimum_required(VERSION 3.25)
# Makes the page one file: its style, its scripts (one after another), and the
# worker's script (the engine, WebAssembly inside, then worker.js) put into
# the template.
#   cmake -DTEMPLATE= -DSTYLE= -DSCRIPTS=a.js;b.js -DWORKER= -DENGINE= -DVERSION= -DOUTPUT= -P make_page.cmake
file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
set(script "")
foreach(part ${SCRIPTS})
  file(READ ${part} text)
  string(APPEND script "${text}\n")
endforeach()
file(READ ${ENGINE} engine)
file(READ ${WORKER} worker)
set(worker_script "${engine}\n${worker}")
# Held in the page, no part may end its element early.
foreach(part style script worker_script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</s" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "the page's ${part} holds '</s', which would end its element")
  endif()
endforeach()
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@WORKER@" "${worker_script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
