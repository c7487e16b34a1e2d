# KT9_SANITIZE: one sanitizer set for every target of the build.
#   address  AddressSanitizer + UndefinedBehaviorSanitizer (any undefined
#            behaviour stops the program)
#   thread   ThreadSanitizer
#   fuzzer   libFuzzer coverage with ASan + UBSan (clang); fuzz targets add
#            -fsanitize=fuzzer themselves
set(KT9_SANITIZE "" CACHE STRING "Sanitizers for every target: address, thread, fuzzer or empty")
set_property(CACHE KT9_SANITIZE PROPERTY STRINGS "" address thread fuzzer)

set(kt9_ub_flags -fsanitize=undefined -fno-sanitize-recover=all)
if(KT9_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address ${kt9_ub_flags} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address ${kt9_ub_flags})
elseif(KT9_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(KT9_SANITIZE STREQUAL "fuzzer")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KT9_SANITIZE=fuzzer needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address ${kt9_ub_flags} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address ${kt9_ub_flags})
elseif(NOT KT9_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KT9_SANITIZE: unknown value '${KT9_SANITIZE}'")
endif()
unset(kt9_ub_flags)
