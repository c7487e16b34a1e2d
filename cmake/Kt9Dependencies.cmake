# Imported targets of the Debian 12 packages the project builds against
# (scripts/install-deps installs them).
find_package(jsoncpp CONFIG REQUIRED)
if(NOT TARGET JsonCpp::JsonCpp)
  add_library(JsonCpp::JsonCpp INTERFACE IMPORTED)
  target_link_libraries(JsonCpp::JsonCpp INTERFACE jsoncpp_lib)
endif()

find_package(yaml-cpp REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)

# Optional outputs of kt9-host: MQTT (libmosquitto) and the Prometheus
# endpoint (prometheus-cpp's pull module). Where a library cannot be had (the
# armhf build may lack one), that output is left out with one message and the
# rest builds. KT9_HAVE_MOSQUITTO and KT9_HAVE_PROMETHEUS tell which are in.
option(KT9_WITH_MQTT "Build kt9-host's MQTT output when libmosquitto is there" ON)
option(KT9_WITH_PROMETHEUS "Build kt9-host's /metrics endpoint when prometheus-cpp is there" ON)

set(kt9_dep_arch "")
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(kt9_dep_arch ":armhf")
endif()

set(KT9_HAVE_MOSQUITTO OFF)
if(KT9_WITH_MQTT)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MOSQUITTO QUIET IMPORTED_TARGET libmosquitto)
  if(MOSQUITTO_FOUND)
    set(KT9_HAVE_MOSQUITTO ON)
  else()
    message(NOTICE "kt9: MQTT output left out: libmosquitto not found "
                   "(Debian package libmosquitto-dev${kt9_dep_arch})")
  endif()
endif()

set(KT9_HAVE_PROMETHEUS OFF)
if(KT9_WITH_PROMETHEUS)
  find_package(prometheus-cpp CONFIG QUIET COMPONENTS pull)
  if(prometheus-cpp_FOUND AND TARGET prometheus-cpp::pull)
    set(KT9_HAVE_PROMETHEUS ON)
  else()
    message(NOTICE "kt9: Prometheus /metrics endpoint left out: prometheus-cpp not found "
                   "(Debian package prometheus-cpp-dev${kt9_dep_arch})")
  endif()
endif()
unset(kt9_dep_arch)
