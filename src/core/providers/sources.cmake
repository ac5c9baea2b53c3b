list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/provider_container.h
  ${CMAKE_CURRENT_LIST_DIR}/provider_container.cpp)
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qml_container.h
  ${CMAKE_CURRENT_LIST_DIR}/qml_container.cpp)
