# Install rules in three components, one Debian package each (Kt9Packaging):
#   plugin  (kt9-rs)                 the plug-in, the examples, the settings
#                                    for a real unit under /etc/kt9
#   standin (kt9-framework-standin)  the framework stand-in, its headers and
#                                    CMake package, a prefix of its own under
#                                    lib/kt9-rs, never on the loader's path
#   tools   (kt9-tools)              kt9-host, kt9-sim, the service, man pages,
#                                    completion and the documentation
# Paths come from Kt9Layout; nothing of the build machine is written into an
# installed file: RUNPATHs are $ORIGIN-relative or absent.
include(CMakePackageConfigHelpers)

set(kt9_standin_lib ${KT9_INSTALL_STANDIN}/lib)
set(kt9_docdir share/doc)

# The framework stand-in; find_package(kt9-rs) with CMAKE_PREFIX_PATH set to
# <prefix>/lib/kt9-rs/framework-standin gives kt9::smdframework.
install(TARGETS smdframework EXPORT Kt9FrameworkTargets
        LIBRARY DESTINATION ${kt9_standin_lib} COMPONENT standin NAMELINK_COMPONENT standin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/framework/include/smd
        DESTINATION ${KT9_INSTALL_STANDIN}/include COMPONENT standin)
set(kt9_cmake_dir ${kt9_standin_lib}/cmake/kt9-rs)
install(EXPORT Kt9FrameworkTargets NAMESPACE kt9:: DESTINATION ${kt9_cmake_dir}
        COMPONENT standin)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kt9-rs-config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config.cmake
                              INSTALL_DESTINATION ${kt9_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kt9-rs-config-version.cmake
        DESTINATION ${kt9_cmake_dir} COMPONENT standin)

# The plug-in has no RUNPATH: the process that loads it brings the framework
# (a controller's own, or kt9-host's stand-in), so the stand-in can never
# slip in under a real framework.
set_target_properties(kt9_rs PROPERTIES INSTALL_RPATH "")
install(TARGETS kt9_rs LIBRARY DESTINATION ${KT9_INSTALL_PKGLIBDIR} COMPONENT plugin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${KT9_INSTALL_EXAMPLESDIR}
        COMPONENT plugin)
# Settings for a real unit, the package's conffiles. Only the package (or an
# install of the component by name) writes outside the prefix.
install(FILES ${PROJECT_SOURCE_DIR}/examples/settings-real-unit.json
        DESTINATION ${KT9_INSTALL_SYSCONFDIR} RENAME settings.json
        COMPONENT plugin EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/examples/ini/kt9_rs.yaml
        DESTINATION ${KT9_INSTALL_SYSCONFDIR}/ini COMPONENT plugin EXCLUDE_FROM_ALL)

if(TARGET kt9-host)
  set_target_properties(kt9-host PROPERTIES INSTALL_RPATH "$ORIGIN/../${kt9_standin_lib}")
  install(TARGETS kt9-host kt9-sim RUNTIME DESTINATION bin COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/kt9-host@.service
          DESTINATION lib/systemd/system COMPONENT tools)
  install(FILES ${CMAKE_BINARY_DIR}/dist/man/kt9-host.1.gz ${CMAKE_BINARY_DIR}/dist/man/kt9-sim.1.gz
          DESTINATION share/man/man1 COMPONENT tools)
  install(FILES ${CMAKE_BINARY_DIR}/share/bash-completion/completions/kt9-host
                ${CMAKE_BINARY_DIR}/share/bash-completion/completions/kt9-sim
          DESTINATION share/bash-completion/completions COMPONENT tools)
  # The README as shipped: its links to docs/ and examples/ resolve beside it.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${kt9_docdir}/kt9-tools
          COMPONENT tools)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${kt9_docdir}/kt9-tools
          COMPONENT tools FILES_MATCHING PATTERN "*.md")
  file(CREATE_LINK ../../kt9-rs/examples ${CMAKE_CURRENT_BINARY_DIR}/examples-link SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/examples-link DESTINATION ${kt9_docdir}/kt9-tools
          RENAME examples COMPONENT tools)
endif()

foreach(component_package plugin:kt9-rs standin:kt9-framework-standin tools:kt9-tools)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright DESTINATION ${kt9_docdir}/${package}
          COMPONENT ${component})
endforeach()
unset(kt9_cmake_dir)
unset(kt9_standin_lib)
unset(kt9_docdir)
