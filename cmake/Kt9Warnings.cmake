# kt9_warnings(<target>): the project's warning set, errors when asked (CI).
function(kt9_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KT9_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
