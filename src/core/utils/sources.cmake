list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_logger.h
  ${CMAKE_CURRENT_LIST_DIR}/app_logger.cpp)
