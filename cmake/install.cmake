# Install rules, all in the install component "undelete" that the package holds: both
# programs in bin/, and with the desktop program its desktop entry, AppStream metainfo,
# the icon in the hicolor theme (the SVG, plus PNG sizes rendered from it at build time)
# and the manual pages, written in scdoc and built at build time.
include(GNUInstallDirs)
# Installing and packaging take what the build made; they do not rebuild every target
# (the tests among them) first. Build, then `cmake --install` or `cpack`.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Identity of the desktop program in menus and software centres (desktop entry, metainfo, icon).
set(UNDELETE_APP_ID org.undelete.Undelete)
# The date of the release that project(VERSION) names; change the two together.
set(UNDELETE_RELEASE_DATE 2026-12-12)
set(UNDELETE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(UNDELETE_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS undelete RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT undelete)
# The README is also the desktop program's help (its Support button opens it).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT undelete)
set(UNDELETE_MAN_PAGES undelete)

if(TARGET undelete-gui)
  install(TARGETS undelete-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT undelete)
  list(APPEND UNDELETE_MAN_PAGES undelete-gui)

  install(FILES ${UNDELETE_PACKAGING_DIR}/${UNDELETE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT undelete)
  configure_file(${UNDELETE_PACKAGING_DIR}/${UNDELETE_APP_ID}.metainfo.xml.in
                 ${UNDELETE_PACKAGING_OUT}/${UNDELETE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${UNDELETE_PACKAGING_OUT}/${UNDELETE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT undelete)

  set(icon_svg ${UNDELETE_PACKAGING_DIR}/undelete.svg)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${UNDELETE_APP_ID}.svg COMPONENT undelete)
  add_executable(undelete_render_icon ${UNDELETE_PACKAGING_DIR}/render_icon.cpp)
  target_link_libraries(undelete_render_icon PRIVATE Qt6::Gui Qt6::Svg undelete_warnings)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${UNDELETE_PACKAGING_OUT}/icons/${size}x${size}/${UNDELETE_APP_ID}.png)
    # A sanitizer build's leak check has no business failing the build over Qt's caches.
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${UNDELETE_PACKAGING_OUT}/icons/${size}x${size}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:undelete_render_icon> ${icon_svg} ${png} ${size}
      DEPENDS ${icon_svg} undelete_render_icon VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT undelete)
  endforeach()
  add_custom_target(undelete_icons ALL DEPENDS ${icon_pngs})
endif()

find_program(UNDELETE_SCDOC scdoc)
if(UNDELETE_SCDOC)
  set(man_outputs)
  foreach(page ${UNDELETE_MAN_PAGES})
    set(scd ${UNDELETE_PACKAGING_OUT}/${page}.1.scd)
    configure_file(${UNDELETE_PACKAGING_DIR}/${page}.1.scd ${scd} @ONLY)
    set(man ${UNDELETE_PACKAGING_OUT}/man/${page}.1)
    add_custom_command(OUTPUT ${man} ${man}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${UNDELETE_PACKAGING_OUT}/man
      COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && gzip -9n -c \"$2\" > \"$2.gz\"" ${UNDELETE_SCDOC} ${scd} ${man}
      DEPENDS ${scd} VERBATIM)
    list(APPEND man_outputs ${man} ${man}.gz)
    install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT undelete)
  endforeach()
  add_custom_target(undelete_man_pages ALL DEPENDS ${man_outputs})
else()
  message(WARNING "scdoc not found: the manual pages are neither built nor installed (scripts/install-deps.sh installs it)")
endif()
