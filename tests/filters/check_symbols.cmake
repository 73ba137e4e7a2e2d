# Checks a filter object's symbol table: its strong global functions must be
# exactly DEFINED and the TriMesh members it leaves undefined exactly
# UNDEFINED (both '|'-separated, demangled).  Weak definitions (inline and
# template code) and symbols of the runtime are not counted.
# Usage: cmake -DNM=nm -DOBJECT=x.o -DDEFINED=... -DUNDEFINED=... -P check_symbols.cmake
execute_process(COMMAND ${NM} -C ${OBJECT} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(defined_found "")
set(undefined_found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ T (.*)$")
    list(APPEND defined_found "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ +U (TriMesh::.*)$")
    list(APPEND undefined_found "${CMAKE_MATCH_1}")
  endif()
endforeach()
string(REPLACE "|" ";" defined_want "${DEFINED}")
string(REPLACE "|" ";" undefined_want "${UNDEFINED}")
foreach(kind defined undefined)
  list(SORT ${kind}_found)
  list(SORT ${kind}_want)
  if(NOT "${${kind}_found}" STREQUAL "${${kind}_want}")
    message(FATAL_ERROR "${OBJECT}: ${kind} symbols\n  found: ${${kind}_found}\n  want:  ${${kind}_want}")
  endif()
endforeach()
message(STATUS "${OBJECT}: defines ${defined_found}; needs ${undefined_found}")
