# Where the installed files go, relative to the prefix. kt9-host finds the
# plug-in and the examples from its own directory (<prefix>/bin), so the same
# relative paths hold in the build tree: it gets the same layout as links.
set(KT9_INSTALL_PKGLIBDIR lib/kt9-rs)
set(KT9_INSTALL_PLUGIN ${KT9_INSTALL_PKGLIBDIR}/libkt9_rs.so)
# The framework stand-in is a prefix of its own in the private directory, so
# that it can never shadow a real framework on a controller.
set(KT9_INSTALL_STANDIN ${KT9_INSTALL_PKGLIBDIR}/framework-standin)
set(KT9_INSTALL_EXAMPLESDIR share/kt9-rs/examples)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/${KT9_INSTALL_PKGLIBDIR}
     ${CMAKE_BINARY_DIR}/share/kt9-rs)
file(CREATE_LINK ../libkt9_rs.so ${CMAKE_BINARY_DIR}/${KT9_INSTALL_PLUGIN} SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}/${KT9_INSTALL_EXAMPLESDIR}
     SYMBOLIC)

# The prefix of the Debian packages.
set(KT9_PACKAGE_PREFIX /usr)
# Settings for a real unit (the packages' conffiles).
set(KT9_INSTALL_SYSCONFDIR /etc/kt9)
