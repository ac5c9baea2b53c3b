list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/enum_names.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_enums.h
  ${CMAKE_CURRENT_LIST_DIR}/roadmap_enums.h
  ${CMAKE_CURRENT_LIST_DIR}/stored_enums.h
  ${CMAKE_CURRENT_LIST_DIR}/stored_enums.cpp)
