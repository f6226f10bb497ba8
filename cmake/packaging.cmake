# The Debian package an office's administrator installs:
#   cpack -G DEB (in the build folder), or ./scripts/package.sh
# gives vypusknik_<version>_amd64.deb with the three programs, the desktop
# entry and icon (installed next to the targets), a manual page for each
# program, the README, the changelog and a machine-readable copyright file.
# Its Depends line is computed from the binaries by dpkg-shlibdeps, after the
# packages the programs need at run time without linking them (below).

include(GNUInstallDirs)

set(VYP_PACKAGE_MAINTAINER "Vypusknik developers <vypusknik@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(VYP_PACKAGE_DIR "${CMAKE_BINARY_DIR}/packaging")
set(VYP_PACKAGE_SOURCE "${PROJECT_SOURCE_DIR}/packaging")
set(VYP_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/vypusknik")

# Manual pages and the changelog carry the project's version; Debian wants
# them compressed with gzip -9n (no name or time stamp inside).
find_program(VYP_GZIP gzip REQUIRED)
set(VYP_COMPRESSED "")
foreach(page vypusknik vypusknik-store vypusknik-launcher)
  configure_file("${VYP_PACKAGE_SOURCE}/${page}.1.in" "${VYP_PACKAGE_DIR}/${page}.1" @ONLY)
  list(APPEND VYP_COMPRESSED "${VYP_PACKAGE_DIR}/${page}.1")
  # The same page in Russian (man finds it under a Russian LANG).
  configure_file("${VYP_PACKAGE_SOURCE}/ru/${page}.1.in" "${VYP_PACKAGE_DIR}/ru/${page}.1" @ONLY)
  list(APPEND VYP_COMPRESSED "${VYP_PACKAGE_DIR}/ru/${page}.1")
endforeach()
configure_file("${VYP_PACKAGE_SOURCE}/changelog.in" "${VYP_PACKAGE_DIR}/changelog" @ONLY)
list(APPEND VYP_COMPRESSED "${VYP_PACKAGE_DIR}/changelog")

set(VYP_GZIPPED "")
foreach(file ${VYP_COMPRESSED})
  add_custom_command(OUTPUT "${file}.gz"
    COMMAND "${VYP_GZIP}" -9nc "${file}" > "${file}.gz"
    DEPENDS "${file}"
    VERBATIM)
  list(APPEND VYP_GZIPPED "${file}.gz")
endforeach()
add_custom_target(vypusknik_package_files ALL DEPENDS ${VYP_GZIPPED})

foreach(page vypusknik vypusknik-store vypusknik-launcher)
  install(FILES "${VYP_PACKAGE_DIR}/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${VYP_PACKAGE_DIR}/ru/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/ru/man1")
endforeach()
install(FILES README.md "${VYP_PACKAGE_SOURCE}/copyright" "${VYP_PACKAGE_DIR}/changelog.gz"
        DESTINATION "${VYP_DOC_DIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vypusknik)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Vypusknik developers")
set(CPACK_PACKAGE_CONTACT "${VYP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/drop_comment_sections.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VYP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for a narrow, metric-compatible sans serif
# (Liberation Sans stands in for "MS Sans Serif"): with only the DejaVu fonts
# a bare desk has, labels are cut or run into their fields. Qt's standard
# menus and buttons speak Russian with Qt's own translations.
# xdg-open (xdg-utils) opens the report workbooks with the desktop's program
# for spreadsheets and the store's folder in the file manager; without it
# nothing opens at all. A program for spreadsheets is the desk's own choice.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc | gnumeric, sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "college office's database of its graduates")
set(CPACK_PACKAGE_DESCRIPTION
"Vypusknik («Выпускник колледжа») keeps the records of a college's
graduates: eight reference directories, the graduates with their foreign
languages, certificates, office technologies, practice results and
olympiads, four searches, the average grade of a specialty and two
spreadsheet reports (.xlsx).

The store is an SQLite file in the program's working folder
(~/Vypusknik when started from the desktop menu) or a database on a
PostgreSQL server; desks on one server, or on one shared file, see each
other's changes within a second. The package also holds vypusknik-store,
which makes, copies, imports and upgrades stores, and vypusknik-launcher,
which, the first time the program is started from the desktop, offers to
create a store, to join the office's server or to bring an Access database
over.")

include(CPack)
