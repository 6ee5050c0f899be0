# `cmake --build build-win --target package` makes vandu5-VERSION-windows-x86_64.zip: one folder of
# the same name that runs wherever it is unpacked, the programs' files beside them (a Windows program
# keeps its settings and language files in its own folder).
install(TARGETS vandu5-cli vandu5-sim DESTINATION .)
# libgcrypt and libgpg-error (LGPL-2.1) as DLLs beside the programs: a user may put another build
# of them there.
install(FILES ${VANDU5_CRYPTO_DLLS} DESTINATION .)
# The README as a text file, which every Windows opens with a double click.
install(FILES packaging/README.windows.md DESTINATION . RENAME README.txt)
# English only; the window speaks Czech until the file is copied beside it (as in the Linux archive).
install(FILES lang/Vandu5_FW_en.lng DESTINATION lang)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vandu5)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vandu5-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
