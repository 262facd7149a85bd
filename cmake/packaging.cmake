# A Debian package of the program: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME "family-budget")
set(BUDGET_PACKAGE_MAINTAINER "Maintainer not set <maintainer-not-set@package.invalid>"
    CACHE STRING "Who answers for the Debian package, as \"Name <address>\"; the default is a \
placeholder on the reserved .invalid domain, for whoever builds the package to replace")

# The copyright file and the changelog Debian asks every package to carry,
# made from the project's own licence and version. Installed by the install
# rules too, so an install tree has them in the same place.
set(BUDGET_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" found "${licence}")
if(NOT found)
  message(FATAL_ERROR "LICENSE names no copyright holder in a \"Copyright (c)\" line")
endif()
set(BUDGET_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n+" "" permission "${licence}")
string(STRIP "${permission}" permission)
# The copyright format's continuation lines: each indented, an empty one a ".".
string(REPLACE "\n\n" "\n.\n" permission "${permission}")
string(REPLACE "\n" "\n " permission "${permission}")
set(BUDGET_LICENSE_TEXT " ${permission}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in
               ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
budget_gzip(${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${BUDGET_PACKAGE_DOCDIR})

set(CPACK_PACKAGE_VENDOR "Family Budget developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Family budget for one month: remainder and verdict")
# One text: separate arguments would make a CMake list, whose ";" would show in
# the package's description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A small desktop program in Russian: type a family's monthly income and four\n"
       "expenses (food, clothing, study, entertainment) and see the remainder and\n"
       "whether the month ends in surplus. Nothing is saved or sent anywhere.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BUDGET_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is laid out for Tahoma, which Debian ships in fonts-wine; Qt's
# own texts (a field's context menu) are shown in Russian from Qt's
# translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, qt6-translations-l10n")
# On a Wayland desktop (GNOME's and Plasma's default session) Qt needs its
# Wayland platform to run as a native client; without it the program goes
# through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
