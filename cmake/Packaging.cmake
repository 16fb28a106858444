# A Debian package of an installation, built by CPack (scripts/package.sh):
#   cpack --config <build>/CPackConfig.cmake -G DEB
# The package is named the Debian way, fragtally_<version>_<arch>.deb, and its
# dependencies come from the programs' shared libraries (dpkg-shlibdeps, from
# dpkg-dev).

set(FRAGTALLY_PACKAGE_MAINTAINER "The fragtally developers <fragtally@example.org>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

set(CPACK_PACKAGE_NAME fragtally)
set(CPACK_PACKAGE_VENDOR "The fragtally developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quake III Arena statistics from the game's console log")
set(CPACK_PACKAGE_CONTACT ${FRAGTALLY_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FRAGTALLY_PACKAGE_MAINTAINER})
# A tool for a game, not a game: Debian's games section is for programs in
# /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(FRAGTALLY_BUILD_GUI)
  # Loaded at run time, so invisible to dpkg-shlibdeps: the window cannot open
  # without Qt's platform plugins, and its font is DejaVu Sans.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; CPack puts the summary above it as the synopsis
# and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quake III Arena writes everything it prints on its console into qconsole.log.
fragtally reads that log, cuts it into games, and counts for every player the
kills by weapon, the flag captures, the deaths nobody else caused and who
killed whom. Every game is kept in an archive for good, and one window shows
the player's lifetime and per-game figures, game by game.
.
The companion fragtally-cli parses logs and prints the same figures as text,
CSV or JSON from a script, without a window.")

include(CPack)
