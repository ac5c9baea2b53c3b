# Files of the remote configuration facade and client, compiled into tovrin_core.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nimbra_result.h
  ${CMAKE_CURRENT_LIST_DIR}/nimbra_config.h ${CMAKE_CURRENT_LIST_DIR}/nimbra_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nimbra_host.h
  ${CMAKE_CURRENT_LIST_DIR}/config_client.h ${CMAKE_CURRENT_LIST_DIR}/config_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_repository.h ${CMAKE_CURRENT_LIST_DIR}/config_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ads_controller.h ${CMAKE_CURRENT_LIST_DIR}/ads_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nimbra.h ${CMAKE_CURRENT_LIST_DIR}/nimbra.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tovrin_nimbra.h ${CMAKE_CURRENT_LIST_DIR}/tovrin_nimbra.cpp)
