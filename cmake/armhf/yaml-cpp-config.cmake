# yaml-cpp for armhf: the native (architecture-independent) headers with the
# armhf runtime library of libyaml-cpp0.7:armhf.
find_path(KT9_YAML_CPP_INCLUDE_DIR yaml-cpp/yaml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
find_library(KT9_YAML_CPP_LIBRARY NAMES yaml-cpp libyaml-cpp.so.0.7
             PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
if(NOT KT9_YAML_CPP_INCLUDE_DIR OR NOT KT9_YAML_CPP_LIBRARY)
  set(yaml-cpp_FOUND FALSE)
  set(yaml-cpp_NOT_FOUND_MESSAGE
      "needs /usr/include/yaml-cpp (libyaml-cpp-dev) and libyaml-cpp0.7:armhf")
  return()
endif()
if(NOT TARGET yaml-cpp)
  add_library(yaml-cpp SHARED IMPORTED)
  set_target_properties(yaml-cpp PROPERTIES
    IMPORTED_LOCATION ${KT9_YAML_CPP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${KT9_YAML_CPP_INCLUDE_DIR})
endif()
set(YAML_CPP_INCLUDE_DIR ${KT9_YAML_CPP_INCLUDE_DIR})
set(YAML_CPP_LIBRARIES yaml-cpp)
set(yaml-cpp_FOUND TRUE)
