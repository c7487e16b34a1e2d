# Three Debian packages, one per install component (Kt9Install), built for
# the architecture of the compiler in use:
#   kt9-rs                 what a controller needs: the plug-in and its settings
#   kt9-framework-standin  the framework stand-in, in a private directory
#   kt9-tools              kt9-host, kt9-sim, the service and the docs
set(CPACK_PACKAGE_NAME kt9-rs)
set(CPACK_PACKAGE_VENDOR "kt9-rs maintainers")
set(CPACK_PACKAGE_CONTACT "kt9-rs maintainers <maintainers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${KT9_PACKAGE_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin standin tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES TRUE)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
endif()

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME kt9-rs)
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "KT9 precision air-conditioning plug-in (Modbus RTU)
The device-driver plug-in a site monitoring controller's host process loads,
with example settings, signal maps and simulator scenarios.")
set(CPACK_DEBIAN_STANDIN_PACKAGE_NAME kt9-framework-standin)
set(CPACK_COMPONENT_STANDIN_DESCRIPTION "Stand-in of the KT9 plug-in's host framework
Library, headers and CMake package, kept in
/usr/lib/kt9-rs/framework-standin so that they never shadow a controller's
real framework.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kt9-tools)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Command-line host, simulated unit and service for the KT9 plug-in
kt9-host polls a unit through the plug-in, kt9-sim simulates one; with the
kt9-host@ systemd service, man pages and bash completion.")

# Library dependencies written out, since dpkg-shlibdeps does not resolve
# foreign-architecture libraries of a cross build (the package test checks
# them against what the binaries need).
set(kt9_cxx_runtime "libstdc++6, libgcc-s1, libc6")
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libjsoncpp25, libyaml-cpp0.7, ${kt9_cxx_runtime}")
set(CPACK_DEBIAN_STANDIN_PACKAGE_DEPENDS "libjsoncpp25, ${kt9_cxx_runtime}")
set(kt9_tools_depends
    "kt9-rs (= ${PROJECT_VERSION}), kt9-framework-standin (= ${PROJECT_VERSION})"
    "libjsoncpp25" "libyaml-cpp0.7" "libmodbus5" "libsqlite3-0")
if(KT9_HAVE_MOSQUITTO)
  list(APPEND kt9_tools_depends libmosquitto1)
endif()
if(KT9_HAVE_PROMETHEUS)
  list(APPEND kt9_tools_depends libprometheus-cpp-pull1.0 libprometheus-cpp-core1.0)
endif()
list(JOIN kt9_tools_depends ", " CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS)
string(APPEND CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ", ${kt9_cxx_runtime}")

# The settings under /etc/kt9 are conffiles: an upgrade keeps local edits.
set(kt9_conffiles ${CMAKE_CURRENT_BINARY_DIR}/dist/conffiles)
file(WRITE ${kt9_conffiles}
     "${KT9_INSTALL_SYSCONFDIR}/settings.json\n${KT9_INSTALL_SYSCONFDIR}/ini/kt9_rs.yaml\n")
set(CPACK_DEBIAN_PLUGIN_PACKAGE_CONTROL_EXTRA ${kt9_conffiles})

unset(kt9_cxx_runtime)
unset(kt9_tools_depends)
unset(kt9_conffiles)
include(CPack)
