# Fails unless get_providers is the only symbol of ours that LIB exports.
# Symbols of the toolchain's start-up code and sanitizers begin with an
# underscore; anything else, or any C++ (_Z) symbol, would be ours.
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found FALSE)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" symbol "${line}")
  string(REGEX REPLACE "@.*$" "" symbol "${symbol}")
  if(symbol STREQUAL "get_providers")
    set(found TRUE)
  elseif(symbol MATCHES "^_Z" OR NOT symbol MATCHES "^_")
    message(FATAL_ERROR "${LIB} exports ${symbol}")
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "${LIB} does not export get_providers")
endif()
message(STATUS "only get_providers exported")
