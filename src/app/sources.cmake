list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/run_tovrin.h
  ${CMAKE_CURRENT_LIST_DIR}/run_tovrin.cpp)
list(APPEND APP_QML_FILES
  Main.qml)
