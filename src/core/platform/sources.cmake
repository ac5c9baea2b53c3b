# Small layers that stand in for platform services. Windows-only files end in _win.cpp and are
# compiled only there.
file(GLOB _platform_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.h" "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
list(FILTER _platform_files EXCLUDE REGEX "_win\\.cpp$")
if(WIN32)
  file(GLOB _platform_win CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*_win.cpp")
  list(APPEND _platform_files ${_platform_win})
endif()
list(APPEND CORE_SOURCES ${_platform_files})
