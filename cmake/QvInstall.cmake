# What an installation holds (cmake --install, and the Debian package that
# CPack makes from it). The layout is in QvInstallLayout.cmake.
find_program(QV_GZIP gzip REQUIRED)

set(QV_PROGRAMS zpktool qvstation qvserver)
if(TARGET QV2002)
  list(APPEND QV_PROGRAMS QV2002 Stampolo)
endif()
set(QV_LIBRARIES Utils PodLink Engine Fitwell)

install(TARGETS ${QV_PROGRAMS} RUNTIME DESTINATION ${QV_INSTALL_BIN_DIR})
# The libraries find each other beside themselves; the set-up program finds
# them from its own folder.
install(TARGETS ${QV_LIBRARIES} LIBRARY DESTINATION ${QV_INSTALL_LIB_DIR})
set_target_properties(${QV_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS quorva-setup RUNTIME DESTINATION ${QV_INSTALL_LIBEXEC_DIR})
set_target_properties(quorva-setup PROPERTIES INSTALL_RPATH "$ORIGIN/${QV_INSTALL_LIB_FROM_LIBEXEC}")

# The default data as a whole folder, so that every file in data/ comes along.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${QV_INSTALL_SHARE_DIR}/data)
# No key is shipped (the build tree's demonstration key never is): the folder
# and a word for administrators.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/trusted-keys/README DESTINATION ${QV_INSTALL_SHARE_DIR}/trusted-keys)
install(FILES ${PROJECT_SOURCE_DIR}/fitwell/70-quorva-station.rules DESTINATION lib/udev/rules.d)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/qvstation/cartridges/ DESTINATION share/doc/quorva/cartridges
  FILES_MATCHING PATTERN "*.xml")

# Desktops: launchers, file types, icons and the AppStream descriptions.
if(TARGET QV2002)
  set(QVGUI_DESKTOP ${PROJECT_SOURCE_DIR}/windows/qvgui/desktop)
  set(STAMPOLO_DIR ${PROJECT_SOURCE_DIR}/stampolo)
  install(FILES
      ${QVGUI_DESKTOP}/example.tollwick.Quorva.desktop
      ${QVGUI_DESKTOP}/example.tollwick.Quorva.WriteImage.desktop
      ${QVGUI_DESKTOP}/example.tollwick.Quorva.VerifyImage.desktop
      ${STAMPOLO_DIR}/example.tollwick.Stampolo.desktop
    DESTINATION share/applications)
  install(FILES ${QVGUI_DESKTOP}/quorva-files.xml ${STAMPOLO_DIR}/stampolo-document.xml
    DESTINATION share/mime/packages)
  foreach(metainfo windows/qvgui/desktop/example.tollwick.Quorva stampolo/example.tollwick.Stampolo)
    get_filename_component(name ${metainfo} NAME)
    configure_file(${PROJECT_SOURCE_DIR}/${metainfo}.metainfo.xml.in ${PROJECT_BINARY_DIR}/metainfo/${name}.metainfo.xml
      @ONLY)
  endforeach()
  install(DIRECTORY ${PROJECT_BINARY_DIR}/metainfo/ DESTINATION share/metainfo)
  install(DIRECTORY ${QVGUI_DESKTOP_ICONS_DIR}/hicolor DESTINATION share/icons FILES_MATCHING PATTERN "*.png")
  install(FILES ${STAMPOLO_DIR}/icons/example.tollwick.Stampolo.svg DESTINATION share/icons/hicolor/scalable/apps)
  install(FILES ${STAMPOLO_DIR}/icons/application-x-stampolo-document.svg
    DESTINATION share/icons/hicolor/scalable/mimetypes)
  install(FILES ${STAMPOLO_DIR}/Trouble.html DESTINATION share/stampolo)
endif()

# qv_gzip(SOURCE FOLDER): SOURCE compressed into FOLDER/<name>.gz at build
# time, with no name or time stamp inside, as Debian installs documentation.
function(qv_gzip source folder)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${folder}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
    COMMAND ${QV_GZIP} -9 -n -f ${folder}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# Manual pages, compressed as the man command reads them.
set(QV_MAN_PAGES)
foreach(page QV2002.1 Stampolo.1 zpktool.1 qvstation.1 qvserver.1 quorva-setup.8)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  qv_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${PROJECT_BINARY_DIR}/man)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${compressed} DESTINATION share/man/man${section})
  list(APPEND QV_MAN_PAGES ${compressed})
endforeach()
add_custom_target(qv_man_pages ALL DEPENDS ${QV_MAN_PAGES})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/bash-completion/ DESTINATION share/bash-completion/completions)
# Each completion, run with the bash-completion helpers.
add_test(NAME bash_completion COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/tests/bash-completion-test.sh)
set_tests_properties(bash_completion PROPERTIES LABELS packaging SKIP_RETURN_CODE 77)

# What Debian asks of every package: the copyright in the machine-readable
# format, and the changelog, whose newest entry names the version built.
set(QV_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${QV_CHANGELOG} qv_changelog_head LIMIT_COUNT 1)
if(NOT qv_changelog_head MATCHES "^quorva \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with '${qv_changelog_head}': "
    "its newest entry must be version ${PROJECT_VERSION}")
endif()
qv_gzip(${QV_CHANGELOG} ${PROJECT_BINARY_DIR}/packaging)
add_custom_target(qv_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION share/doc/quorva)
# The lintian tags that do not fit this package, each with the reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides DESTINATION share/lintian/overrides
  RENAME quorva)

# The Debian package. Its dependencies come from the shared libraries the
# programs use; after installing it makes no data folder and tells
# udev about the station's rules.
set(QV_PACKAGE_LIB_DIR /usr/${QV_INSTALL_LIB_DIR})
set(QV_PACKAGE_LIBEXEC_DIR /usr/${QV_INSTALL_LIBEXEC_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/postinst.in ${PROJECT_BINARY_DIR}/packaging/postinst @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/postrm ${PROJECT_BINARY_DIR}/packaging/postrm COPYONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorva)
set(CPACK_PACKAGE_VENDOR Tollwick)
set(CPACK_PACKAGE_CONTACT "Tollwick <quorva@tollwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion of the Quorva learning station")
set(CPACK_PACKAGE_DESCRIPTION
  "QV2002 writes content onto the cartridges of the Quorva learning station, saves\n\
cartridges into images, verifies them and tests the station; zpktool makes and\n\
lists cartridge images; Stampolo prints picture documents. qvstation and\n\
qvserver stand in for the station and the maker's web server.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Then the compiler's .comment and .note sections go too, as Debian strips
# what it ships (QvInstallStrip.cmake).
set(CPACK_QV_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/QvInstallStrip.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QV_PACKAGE_LIB_DIR})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst ${PROJECT_BINARY_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
