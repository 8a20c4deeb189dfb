# The install tree (cmake --install) and the Debian package (tools/package.sh,
# CPack). The program finds its web-view helper beside itself in bin/, and
# everything else it needs is embedded, so the tree runs from any folder.
include(GNUInstallDirs)

# The window's WM_CLASS: Qt's class is the application name, which is the
# program's file name (the program never sets one).
set(VF_WM_CLASS vellumfield)

install(TARGETS vellumfield RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET webview_login)
  install(TARGETS webview_login RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# A build RUNPATH that the install rewrites gets an empty element appended as
# room for the rewrite, and the loader reads an empty element as the current
# folder. So the installed programs are linked with the build's path as their
# install path (nothing to rewrite, no padding), and the installed copies lose it.
foreach(vf_program vellumfield webview_login)
  if(TARGET ${vf_program})
    set_target_properties(${vf_program} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${CMAKE_BUILD_RPATH}")
    install(CODE "file(RPATH_REMOVE FILE
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${vf_program}>\")")
  endif()
endforeach()

set(vf_dist ${CMAKE_SOURCE_DIR}/dist)
configure_file(${vf_dist}/vellumfield.desktop.in ${CMAKE_BINARY_DIR}/dist/${VF_APP_ID}.desktop @ONLY)
configure_file(${vf_dist}/vellumfield.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${VF_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VF_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VF_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the SVG as it is, and the PNG sizes drawn from it at build time.
set(VF_ICON_SIZES 16 24 32 48 64 128 256 512)
find_program(VF_RSVG_CONVERT rsvg-convert)
if(NOT VF_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: run tools/setup.sh")
endif()
set(vf_icon_pngs)
foreach(size ${VF_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/dist/icons/${size}/${VF_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist/icons/${size}
    COMMAND ${VF_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${vf_dist}/vellumfield.svg
    DEPENDS ${vf_dist}/vellumfield.svg)
  list(APPEND vf_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vf_icons ALL DEPENDS ${vf_icon_pngs})
install(FILES ${vf_dist}/vellumfield.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VF_APP_ID}.svg)

if(VF_BUILD_TESTS)
  set(vf_programs vellumfield)
  if(TARGET webview_login)
    list(APPEND vf_programs vellumfield-webview)
  endif()
  add_test(NAME install_tree COMMAND bash ${vf_dist}/install_test.sh tree ${CMAKE_BINARY_DIR} ${VF_APP_ID}
                                     ${PROJECT_VERSION} ${VF_V8_LIBRARY} ${vf_programs})
  # Skipped until tools/package.sh has built the package.
  add_test(NAME install_package COMMAND bash ${vf_dist}/install_test.sh package ${CMAKE_BINARY_DIR} ${VF_APP_ID}
                                        ${PROJECT_VERSION})
  set_tests_properties(install_tree install_package PROPERTIES LABELS install SKIP_RETURN_CODE 77)
  # install_tree starts the program's window on an X server of its own.
  set_tests_properties(install_tree PROPERTIES RESOURCE_LOCK real_program)
endif()

# The Debian package. Depends come from the libraries the two programs link
# (dpkg-shlibdeps); libnode's entry comes from the control files tools/setup.sh
# keeps beside the unpacked library when the system has none installed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumfield)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vellumfield developers")
set(CPACK_PACKAGE_CONTACT "The Vellumfield developers <vellumfield@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board of small live cards driven by JavaScript widget scripts")
# Lines of the control file's long description, at most 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vellumfield keeps a board of small live cards on the desktop. Each card is"
  "driven by a short JavaScript script that fetches web data, feeds or the"
  "output of a command and shows it as a number, a chart, a table or a list."
  "Cards can also live in the system tray and in a floating bar, keep their"
  "credentials in an encrypted vault, and be read by AI agents through a"
  "built-in MCP server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/vellumfield/vellumfield)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VF_NODE_PREFIX}/usr/lib/x86_64-linux-gnu)
# The Chinese interface needs a CJK font; the public suffix list is read when present.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, publicsuffix, qt6-image-formats-plugins, qt6-translations-l10n")
include(CPack)
