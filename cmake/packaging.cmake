# What an installation (cmake --install) and the Debian package hold beyond the programs:
# the sample marketplace, the manual pages, the bash completion and the AppStream metadata,
# and the package's own settings (CPack, DEB).
include(GNUInstallDirs)

if(TARGET sample-marketplace)
  # Not on the PATH: the demo and a first try start it by its full name.
  install(TARGETS sample-marketplace RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vantrel)
endif()

install(FILES data/bash-completion/vantrel-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(VANTREL_DESKTOP)
  install(FILES data/vantrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The package's copyright file and changelog, where Debian looks for them.
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
set(VANTREL_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${VANTREL_CHANGELOG}
  COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/data/changelog > ${VANTREL_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog
  COMMENT "Changelog for the package")
add_custom_target(changelog ALL DEPENDS ${VANTREL_CHANGELOG})
install(FILES ${VANTREL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)

# The manual pages are made from the programs' own --help and --version, so that they say
# what the programs say. Without help2man there are none (scripts/install-deps installs it).
find_program(HELP2MAN help2man)
if(HELP2MAN AND TARGET vantrel-cli)
  set(VANTREL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
  set(VANTREL_MAN_PAGES ${VANTREL_MAN_DIR}/vantrel-cli.1.gz)
  add_custom_command(
    OUTPUT ${VANTREL_MAN_DIR}/vantrel-cli.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E env LANG=C.UTF-8 LC_ALL=C.UTF-8
            ${HELP2MAN} --no-info --section=1
            "--name=collect the company information of a marketplace's shops"
            --output=${VANTREL_MAN_DIR}/vantrel-cli.1 $<TARGET_FILE:vantrel-cli>
    COMMAND gzip -n -9 -f ${VANTREL_MAN_DIR}/vantrel-cli.1
    DEPENDS vantrel-cli
    COMMENT "Manual page vantrel-cli(1) from its --help"
    VERBATIM)
  if(TARGET vantrel)
    list(APPEND VANTREL_MAN_PAGES ${VANTREL_MAN_DIR}/vantrel.1.gz)
    add_custom_command(
      OUTPUT ${VANTREL_MAN_DIR}/vantrel.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_MAN_DIR}
      COMMAND ${CMAKE_COMMAND} -E env LANG=C.UTF-8 LC_ALL=C.UTF-8
              ${HELP2MAN} --no-info --section=1
              "--name=collect the company information of a marketplace's shops (desktop)"
              --output=${VANTREL_MAN_DIR}/vantrel.1 $<TARGET_FILE:vantrel>
      COMMAND gzip -n -9 -f ${VANTREL_MAN_DIR}/vantrel.1
      DEPENDS vantrel
      COMMENT "Manual page vantrel(1) from its --help"
      VERBATIM)
  endif()
  add_custom_target(manpages ALL DEPENDS ${VANTREL_MAN_PAGES})
  install(FILES ${VANTREL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantrel developers <vantrel@kirune.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect the company information of a marketplace's shops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Vantrel reads an online marketplace's genre index, walks the listing pages\n"
       "of the genres chosen, reads each shop's company-information page and keeps\n"
       "everything in an embedded Firebird database. A desktop program shows the\n"
       "shops in a grid; both it and the command-line program export a CSV file or\n"
       "an Excel workbook. A sample marketplace is included for a first try\n"
       "without a network.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The embedded engine is a plugin the Firebird client loads at run time, which no linked
# library names: the one dependency the shared libraries cannot tell.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
