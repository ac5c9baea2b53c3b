list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_info.h
  ${CMAKE_CURRENT_LIST_DIR}/device_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_bootstrap.h
  ${CMAKE_CURRENT_LIST_DIR}/keyed_list_model.h
  ${CMAKE_CURRENT_LIST_DIR}/keyed_list_model.cpp)
