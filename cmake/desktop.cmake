# The desktop program undelete-gui: its shell and workflow (app/), presentation (presentation/),
# reusable controls (controls/) and artwork (resources/*.qrc, one file per area). Everything
# but main.cpp goes into a static library so the widget tests and the screenshot renderer
# (tools/screenshots, not installed) link the same code.
# Dependencies point one way: app/ may use presentation/, controls/, core/ and the engine;
# presentation/ may use controls/, core/ and the engine's records, never app/; controls/ use Qt
# and the platform's plain types only.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus Svg Test)

file(GLOB UNDELETE_GUI_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h
  ${PROJECT_SOURCE_DIR}/presentation/*.cpp ${PROJECT_SOURCE_DIR}/presentation/*.h
  ${PROJECT_SOURCE_DIR}/controls/*.cpp ${PROJECT_SOURCE_DIR}/controls/*.h)
list(FILTER UNDELETE_GUI_SOURCES EXCLUDE REGEX "/app/main\\.cpp$")
file(GLOB UNDELETE_GUI_RESOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.qrc)

add_library(undelete_gui_lib STATIC ${UNDELETE_GUI_SOURCES} ${UNDELETE_GUI_RESOURCES})
set_target_properties(undelete_gui_lib PROPERTIES AUTOMOC ON AUTORCC ON)
# Qt's headers are most of every file's compile time: parse them once.
target_precompile_headers(undelete_gui_lib PRIVATE <QtWidgets>)
target_include_directories(undelete_gui_lib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(undelete_gui_lib PUBLIC undelete_core undelete_engine Qt6::Widgets Qt6::DBus Qt6::Svg
                      PRIVATE undelete_warnings)
# Device changes come from libudev; the version and the source tree's README (the help
# the Support button opens when the program runs from its build folder) from the build.
find_library(UNDELETE_UDEV_LIBRARY udev REQUIRED)
target_link_libraries(undelete_gui_lib PUBLIC ${UNDELETE_UDEV_LIBRARY} PRIVATE undelete_version)
target_compile_definitions(undelete_gui_lib PRIVATE UNDELETE_SOURCE_README="${PROJECT_SOURCE_DIR}/README.md")

add_executable(undelete-gui ${PROJECT_SOURCE_DIR}/app/main.cpp)
# Static libraries drop Qt resources unless something references them; link the objects whole.
target_link_libraries(undelete-gui PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,undelete_gui_lib>" undelete_warnings)

# undelete-screenshots DIR VOLUME...: every page and dialog as PNG files (scripts/screenshots.sh).
file(GLOB UNDELETE_SCREENSHOT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/screenshots/*.cpp)
add_executable(undelete-screenshots ${UNDELETE_SCREENSHOT_SOURCES})
target_link_libraries(undelete-screenshots PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,undelete_gui_lib>" undelete_warnings)
