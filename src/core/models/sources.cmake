list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_info.h
  ${CMAKE_CURRENT_LIST_DIR}/device_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_bootstrap.h)
