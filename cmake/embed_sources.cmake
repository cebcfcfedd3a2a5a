# Writes OUTPUT, a C++ file that holds each of the files SOURCES (a list
# of NAME=PATH, separated by |) as `const char *const NAME[]`: raw string literals of at
# most 16,000 bytes each (compilers need support no longer ones), then a
# null pointer.
set(text "// Written by cmake/embed_sources.cmake from booktool/lib/view/html/; edit those.\n")
string(APPEND text "#include \"booktool/lib/view/html_sources.h\"\n")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
foreach(entry ${SOURCES})
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
  file(READ "${path}" content HEX)
  string(LENGTH "${content}" hex_length)
  string(APPEND text "\nconst char *const ${name}[] = {\n")
  set(offset 0)
  while(offset LESS hex_length)
    string(SUBSTRING "${content}" ${offset} 32000 piece)
    # Back as bytes, each written as a \x escape: any byte is safe so.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" piece "${piece}")
    string(APPEND text "    \"${piece}\",\n")
    math(EXPR offset "${offset} + 32000")
  endwhile()
  string(APPEND text "    nullptr};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
# Replaced only where it changed, so that an unchanged page rebuilds
# nothing (copy_if_different: file(COPY_FILE) needs a newer CMake).
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}"
  RESULT_VARIABLE copied)
if(NOT copied EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUTPUT}")
endif()
file(REMOVE "${OUTPUT}.new")
