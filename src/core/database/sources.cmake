# The preferences box, its services and device storage.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/storage_error.h
  ${CMAKE_CURRENT_LIST_DIR}/app_data_directory.h ${CMAKE_CURRENT_LIST_DIR}/app_data_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_value_store.h ${CMAKE_CURRENT_LIST_DIR}/key_value_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_database.h ${CMAKE_CURRENT_LIST_DIR}/local_database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_theme_option.h
  ${CMAKE_CURRENT_LIST_DIR}/preferences_service.h ${CMAKE_CURRENT_LIST_DIR}/preferences_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_storage_service.h ${CMAKE_CURRENT_LIST_DIR}/device_storage_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_providers.h ${CMAKE_CURRENT_LIST_DIR}/database_providers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_data_clearer.h)
