# The program version as a generated header: ${CMAKE_BINARY_DIR}/generated/undelete_version.h
# defines UNDELETE_VERSION from project(VERSION). Link undelete_version to include it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/undelete_version.h.in
               ${CMAKE_BINARY_DIR}/generated/undelete_version.h @ONLY)
add_library(undelete_version INTERFACE)
target_include_directories(undelete_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
