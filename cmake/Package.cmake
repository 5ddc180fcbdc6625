# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: cpack -G DEB in the build folder. Its dependencies are those of the
# programs' libraries, found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME zirudere)
set(CPACK_PACKAGE_VENDOR "ZIRUdere")
# The project has no address of its own to give: the package names its makers, and no homepage.
set(CPACK_PACKAGE_CONTACT "ZIRUdere developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "item base for players of the Vorn MUD")
set(CPACK_PACKAGE_DESCRIPTION
    "ZIRUdere cuts the item identifications out of Vorn MUD game logs, keeps them in plain-text item
bases and searches them by name words, level range, wear slot or kind, changed parameters and
armour thickness. It comments items, repairs bases, manages several bases and exports a base as
CSV, JSON or an HTML page. zirudere-cli runs the same operations from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own texts (file dialog, context menus, standard buttons) in Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The files of the package are root's, whoever builds it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
