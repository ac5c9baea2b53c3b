list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/flavor_config.h
  ${CMAKE_CURRENT_LIST_DIR}/flavor_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_name.h)
