# cmake -DOUTPUT=<file> -DFRAGMENTS=<file|file...> -P JoinFiles.cmake
# Joins text files in the order given, each ending with a line break.
set(text "")
string(REPLACE "|" ";" FRAGMENTS "${FRAGMENTS}")
foreach(fragment ${FRAGMENTS})
  file(READ ${fragment} part)
  string(APPEND text "${part}")
  if(NOT part MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${text}")
