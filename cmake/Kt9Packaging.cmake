# One Debian package with the plug-in, the framework stand-in, the tools and
# the examples; built for the architecture of the compiler in use.
set(CPACK_PACKAGE_NAME kt9-rs)
set(CPACK_PACKAGE_VENDOR "kt9-rs maintainers")
set(CPACK_PACKAGE_CONTACT "kt9-rs maintainers <maintainers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES TRUE)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
endif()
# Library dependencies written out, since dpkg-shlibdeps does not resolve
# foreign-architecture libraries of a cross build.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libjsoncpp25, libyaml-cpp0.7, libmodbus5, libsqlite3-0, libstdc++6, libc6")
include(CPack)
