# A Debian package of the program: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME "family-budget")
set(CPACK_PACKAGE_VENDOR "Family Budget developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Family budget for one month: remainder and verdict")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program in Russian: type a family's monthly income and four\n"
    "expenses (food, clothing, study, entertainment) and see the remainder and\n"
    "whether the month ends in surplus. Nothing is saved or sent anywhere.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Family Budget developers <maintainers@familybudget.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is laid out for Tahoma, which Debian ships in fonts-wine; Qt's
# own texts (a field's context menu) are shown in Russian from Qt's
# translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://familybudget.org")
include(CPack)
