# Install rules, the Debian package, and the test that installs into a scratch prefix and runs the
# installed game. Included once, at the end of the top-level CMakeLists.txt (after every target).
include(GNUInstallDirs)

# The game looks for its assets at BINDIR/../share/gobble/assets (eng::Paths::installedAssetDir),
# so the two directories must keep the usual layout relative to each other.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(WARNING "CMAKE_INSTALL_BINDIR '${CMAKE_INSTALL_BINDIR}' and CMAKE_INSTALL_DATADIR "
                  "'${CMAKE_INSTALL_DATADIR}': an installed game finds its assets only under bin/ and "
                  "share/; pass --assets or set GOBBLE_ASSETS otherwise")
endif()

set(GOBBLE_APP_ID org.gobble.Gobble)

install(TARGETS gobble RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules (SDL and the window; the leaderboard server's HTTP and TLS) sit in a folder of its own under LIBDIR; the binary
# looks for it there, relative to its own folder, when it is not beside it.
install(TARGETS gobble-media gobble-net LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gobble)
target_compile_definitions(gobble PRIVATE GOBBLE_MEDIA_INSTALL_DIR="../${CMAKE_INSTALL_LIBDIR}/gobble")
# With them, the glyph numbers the build measured: read by a first start when the installed font is
# the one the build measured (the same package of it), ignored otherwise.
install(FILES ${GOBBLE_GLYPH_SEED_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/gobble)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gobble/assets)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${GOBBLE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${GOBBLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${GOBBLE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# `cpack -G DEB` in the build directory (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gobble)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Gobble developers")
set(CPACK_PACKAGE_CONTACT "The Gobble developers <gobble@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual arcade game: eat the falling balls without going over fifty")
set(CPACK_PACKAGE_DESCRIPTION "Drag a ball that carries a number and eat the balls falling from the top: coloured ones add to it, grey ones take away, killers end the life. Endless and five-minute play, with leaderboards.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package carries the game, not its debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian 12's runtime packages of the libraries the game links, and the font it draws its text with.
# scripts/package-check.sh checks this list against the libraries the built binary needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-ttf-2.0-0, libsdl2-mixer-2.0-0, libbox2d2, libsqlite3-0, libcpp-httplib0.11, libfontconfig1, fonts-dejavu-core")
include(CPack)

if(GOBBLE_TESTS)
  add_test(NAME install.InstalledGameRuns
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-check.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  # The script exits 77 when desktop-file-validate or appstreamcli is missing (scripts/setup.sh
  # installs both), after the install and run checks have passed.
  set_tests_properties(install.InstalledGameRuns PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()
