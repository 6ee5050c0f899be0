# `cmake --build build --target package` makes two packages of one build, from two install
# components of different layouts:
#  - portable: vandu5-VERSION-linux-x86_64.tar.gz, one folder that runs wherever it is unpacked (the
#    window finds its settings and language files beside itself);
#  - debian: vandu5_VERSION_ARCH.deb (where dpkg-deb is), the programs in /usr/bin and each user's
#    files in ~/.config/vandu5/ (app/program_folder.h).

# The directories the packages make are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

set(_programs vandu5-cli vandu5-sim)
if(VANDU5_GUI)
  list(APPEND _programs vandu5)
endif()

# Manual pages of the programs, made from their --help and --version; a gzipped copy for /usr.
find_program(HELP2MAN help2man)
set(_man_vandu5 "window of the Vandu5 service tool")
set(_man_vandu5-cli "command-line front end of the Vandu5 service tool")
set(_man_vandu5-sim "simulated Vandu5 device for trying the service tool")
set(_man_dir ${PROJECT_SOURCE_DIR}/packaging/man)
set(_pages)
if(HELP2MAN)
  foreach(program ${_programs})
    set(_page ${PROJECT_BINARY_DIR}/${program}.1)
    add_custom_command(
      OUTPUT ${_page} ${_page}.gz
      COMMAND bash ${_man_dir}/make-manpage.sh $<TARGET_FILE:${program}> ${_man_${program}}
              ${_man_dir}/${program}.h2m ${_page}
      COMMAND gzip -9nkf ${_page}
      DEPENDS ${program} ${_man_dir}/make-manpage.sh ${_man_dir}/help-to-roff.pl ${_man_dir}/${program}.h2m
              ${_man_dir}/files.h2m ${_man_dir}/environment.h2m
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND _pages ${_page})
  endforeach()
else()
  message(STATUS "help2man not found: the packages will have no manual pages (scripts/install-deps.sh installs it)")
endif()
configure_file(${_man_dir}/vandu5-demo.1 ${PROJECT_BINARY_DIR}/vandu5-demo.1 COPYONLY)
list(APPEND _pages ${PROJECT_BINARY_DIR}/vandu5-demo.1)
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_BINARY_DIR}/vandu5-demo.1.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/vandu5-demo.1
  DEPENDS ${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/vandu5-demo.1
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${_pages} ${PROJECT_BINARY_DIR}/changelog.gz)

file(GLOB VANDU5_LANGUAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lang/*.lng)

# The portable archive: everything in its one folder.
install(TARGETS ${_programs} DESTINATION . COMPONENT portable)
install(FILES packaging/README.users.md DESTINATION . RENAME README.md COMPONENT portable)
install(FILES ${_pages} packaging/vandu5.svg packaging/vandu5-template.desktop DESTINATION . COMPONENT portable)
install(PROGRAMS packaging/install-desktop-entry.sh scripts/demo.sh DESTINATION . COMPONENT portable)
install(FILES ${VANDU5_LANGUAGE_FILES} DESTINATION lang COMPONENT portable)

# The Debian package: the system's folders under /usr.
install(TARGETS ${_programs} DESTINATION bin COMPONENT debian)
install(PROGRAMS scripts/demo.sh DESTINATION bin RENAME vandu5-demo COMPONENT debian)
install(FILES ${VANDU5_LANGUAGE_FILES} DESTINATION share/vandu5/lang COMPONENT debian)
foreach(page ${_pages})
  install(FILES ${page}.gz DESTINATION share/man/man1 COMPONENT debian)
endforeach()
install(FILES packaging/vandu5.desktop DESTINATION share/applications COMPONENT debian)
install(FILES packaging/vandu5.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT debian)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION share/doc/vandu5
        COMPONENT debian)
install(FILES packaging/README.users.md DESTINATION share/doc/vandu5 RENAME README.md COMPONENT debian)

string(TOLOWER ${CMAKE_SYSTEM_NAME} _system)
set(CPACK_GENERATOR TGZ)
# The Debian package where Debian's tools are (dpkg-shlibdeps comes with dpkg-dev).
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG dpkg)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_DEB AND DPKG AND DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
  execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE _arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_arch})
  set(CPACK_DEBIAN_FILE_NAME vandu5_${PROJECT_VERSION}_${_arch}.deb)
endif()
set(CPACK_PACKAGE_NAME vandu5)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vandu5-${PROJECT_VERSION}-${_system}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Each generator packs its own component, at its own place (packaging/cpack-generators.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-generators.cmake)

set(CPACK_PACKAGE_CONTACT "Vandu5 service tool team <service@vandu5.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vandu5 service tool team <service@vandu5.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps; vandu5-demo needs ip besides (unshare is in
# util-linux, which every system has); ARP's arp is optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "iproute2")
# Qt's own dialogs (file dialogs, message boxes) speak the window's language with Debian's
# translations of Qt; without them they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "net-tools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack indents the lines after the first and marks the empty one as Debian's control files want.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "service tool for Vandu5 measuring devices
Brings a Vandu5 measuring device up to date over the local network: firmware
over TFTP, the configuration memory over the device's packet protocol (with a
backup first if asked) and the web pages' image by an HTTP upload, each step
reported in a log.

The package holds the window (vandu5), a command-line program for scripts and
test benches (vandu5-cli), a device simulator (vandu5-sim) and a try-out
without a device (vandu5-demo).")
include(CPack)
