# The Debian package: `cpack -G DEB` in the build folder makes undelete_VERSION-1_ARCH.deb
# from the install component "undelete" (see install.cmake), with the shared-library
# dependencies found by dpkg-shlibdeps plus the programs and plugins used at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME undelete)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "undelete developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find deleted files on NTFS and FAT volumes and bring them back")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Reads an NTFS, FAT12, FAT16 or FAT32 volume directly (a disk, a partition or a
raw image file), lists the deleted files it can still find with their chance of
recovery, and writes the chosen ones back into another folder. The volume is only
ever read. Contains the command undelete and the desktop program undelete-gui,
which opens devices the user may not read through udisks2.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "undelete maintainers <maintainers@users.noreply.c-seed-de7082b3.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# antiword gives the text preview of .doc files; a Qt program shows no window without a
# platform plugin. udisks2 opens devices the user may not read; TIFF previews and the
# Arial metrics come from the recommended packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "antiword, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, qt6-image-formats-plugins, fonts-liberation2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};undelete;/")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# Checks of what gets installed; label "package" runs them alone:
#   ctest -L package        (package_deb installs and removes the .deb: root only)
if(UNDELETE_TESTS)
  if(TARGET undelete-gui)
    add_test(NAME package_desktop_entry
             COMMAND desktop-file-validate ${UNDELETE_PACKAGING_DIR}/${UNDELETE_APP_ID}.desktop)
    add_test(NAME package_metainfo
             COMMAND appstreamcli validate --no-net ${UNDELETE_PACKAGING_OUT}/${UNDELETE_APP_ID}.metainfo.xml)
    add_test(NAME package_man_pages
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/man_pages_test.sh ${UNDELETE_PACKAGING_OUT}/man
                     ${UNDELETE_MAN_PAGES})
    # Builds the .deb from this build folder, installs it, runs both installed programs on a
    # fixture image and removes it again. Skipped (77) when not root or when a package named
    # undelete is installed already, which it must not replace.
    add_test(NAME package_deb
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/deb_install_test.sh ${CMAKE_BINARY_DIR}
                     ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/fixtures)
    set_tests_properties(package_deb PROPERTIES FIXTURES_REQUIRED images RESOURCE_LOCK dpkg
                         SKIP_RETURN_CODE 77 TIMEOUT 600
                         ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    set_tests_properties(package_desktop_entry package_metainfo package_man_pages package_deb
                         PROPERTIES LABELS package)
  endif()
  if(TARGET undelete-gui)
    # The desktop program, as an ordinary user, scans a root-only loop device through a
    # stand-in udisks2 on a private bus. Root only (skipped otherwise): ctest -L udisks
    add_test(NAME udisks_gui_scan
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/udisks/gui_scan_test.sh $<TARGET_FILE:undelete-screenshots>
                     ${CMAKE_BINARY_DIR}/fixtures)
    set_tests_properties(udisks_gui_scan PROPERTIES FIXTURES_REQUIRED images SKIP_RETURN_CODE 77 TIMEOUT 600
                         LABELS udisks
                         ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  # The udisks2 client is compiled into its test binary directly (tests/udisks, built by
  # tests/CMakeLists.txt), so the test does not wait for the whole desktop library.
  if(TARGET udisks_tests)
    target_sources(udisks_tests PRIVATE ${PROJECT_SOURCE_DIR}/app/udisks_device_access.cpp)
    target_link_libraries(udisks_tests PRIVATE Qt6::DBus)
  endif()
endif()
