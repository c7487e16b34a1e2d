# Install rules. kt9-host finds the plug-in at ../lib and the examples at
# ../share/kt9-rs/examples from its own directory, so the library directory is
# plain "lib" under every prefix (no multiarch subdirectory).
set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "Object code libraries (kept plain for kt9-host)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The framework stand-in: library, headers and a CMake package for host builds.
install(TARGETS smdframework EXPORT Kt9FrameworkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/framework/include/smd
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(kt9_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kt9-rs)
install(EXPORT Kt9FrameworkTargets NAMESPACE kt9:: DESTINATION ${kt9_cmake_dir}
       )
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kt9-rs-config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config.cmake
                              INSTALL_DESTINATION ${kt9_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config-version.cmake
        DESTINATION ${kt9_cmake_dir})

# The plug-in finds the framework beside itself wherever the prefix is.
set_target_properties(kt9_rs PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS kt9_rs LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

foreach(tool kt9-host kt9-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kt9-rs/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kt9-rs)
unset(kt9_cmake_dir)
