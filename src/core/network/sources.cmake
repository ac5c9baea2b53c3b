list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/api_failure.h
  ${CMAKE_CURRENT_LIST_DIR}/api_failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_endpoints.h
  ${CMAKE_CURRENT_LIST_DIR}/api_endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/api_client.cpp)
