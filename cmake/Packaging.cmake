# The Debian package that scripts/package builds with CPack: whatever the install rules install,
# under /usr, with the dependencies dpkg-shlibdeps finds in the binaries.
include(GNUInstallDirs)

set(STOWBOX_PACKAGE_MAINTAINER "Ferrowick Stowbox maintainers <stowbox@ferrowick.example>" CACHE STRING
    "Maintainer field of the Debian package: whoever publishes the build")

# Debian wants these in /usr/share/doc/<package>, whatever the project is called.
set(STOWBOX_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/stowbox)
install(FILES ${PROJECT_SOURCE_DIR}/data/doc/copyright DESTINATION ${STOWBOX_PACKAGE_DOCDIR})
# Reproducible: gzip -n stores neither name nor time.
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/doc/changelog > ${changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/doc/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(stowbox_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${STOWBOX_PACKAGE_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stowbox)
set(CPACK_PACKAGE_VENDOR Ferrowick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own German (and other) texts for the standard dialogs' buttons; the window's are built in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STOWBOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${STOWBOX_PRODUCT_PAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypted file storage in your own IMAP mail account")
# CPack indents these lines below the summary and turns the empty one into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Stowbox turns an ordinary IMAP mail account into a private remote disk:
folders become mailboxes and every file is stored as one mail message
whose attachment is the file, encrypted on your computer before it leaves.

The package holds the desktop application (stowbox) and the command line
client (stowbox-cli), which uploads, downloads, lists and moves files from
scripts.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManPages.cmake)
include(CPack)
