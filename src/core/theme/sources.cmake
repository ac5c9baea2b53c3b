file(GLOB _theme_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.h" "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
list(APPEND CORE_SOURCES ${_theme_sources})
list(APPEND CORE_QML_FILES
  ${CMAKE_CURRENT_LIST_DIR}/IconGlyph.qml)
list(APPEND CORE_QML_SINGLETONS
  ${CMAKE_CURRENT_LIST_DIR}/Theme.qml)
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/theme_controller.h ${CMAKE_CURRENT_LIST_DIR}/theme_controller.cpp)
# The QML type registration includes C++ headers by file name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
