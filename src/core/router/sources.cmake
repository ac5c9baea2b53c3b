list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/route_table.h
  ${CMAKE_CURRENT_LIST_DIR}/route_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/router.h
  ${CMAKE_CURRENT_LIST_DIR}/router.cpp)
