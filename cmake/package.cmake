# The portable archive: `cmake --build build --target package` makes
# vandu5-VERSION-linux-x86_64.tar.gz with one folder that runs wherever it is unpacked.

# The manual page of vandu5-cli, made from its --help and --version.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(VANDU5_MANPAGE ${PROJECT_BINARY_DIR}/vandu5-cli.1)
  add_custom_command(
    OUTPUT ${VANDU5_MANPAGE}
    COMMAND ${HELP2MAN} --no-info --section=1 "--name=command-line front end of the Vandu5 service tool"
            --output=${VANDU5_MANPAGE} $<TARGET_FILE:vandu5-cli>
    DEPENDS vandu5-cli
    COMMENT "Manual page of vandu5-cli"
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS ${VANDU5_MANPAGE})
  install(FILES ${VANDU5_MANPAGE} DESTINATION .)
else()
  message(WARNING "help2man not found: the archive has no manual page (scripts/install-deps.sh installs it)")
endif()

# Everything sits in the archive's one folder: the window finds its settings and language files
# beside itself.
install(TARGETS vandu5-cli vandu5-sim DESTINATION .)
if(VANDU5_GUI)
  install(TARGETS vandu5 DESTINATION .)
endif()
install(FILES README.md packaging/vandu5.svg packaging/vandu5-template.desktop DESTINATION .)
install(PROGRAMS packaging/install-desktop-entry.sh scripts/demo.sh DESTINATION .)
install(DIRECTORY docs/screenshots DESTINATION docs OPTIONAL FILES_MATCHING PATTERN "*.png")
file(GLOB VANDU5_LANGUAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lang/*.lng)
install(FILES ${VANDU5_LANGUAGE_FILES} DESTINATION lang)

string(TOLOWER ${CMAKE_SYSTEM_NAME} _system)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME vandu5)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vandu5-${PROJECT_VERSION}-${_system}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
