# The two-way record sync: wire format, local sync store, engine and status.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sync_record.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_remote_repository.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_usecases.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_usecases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_local_repository.h
  ${CMAKE_CURRENT_LIST_DIR}/sql_sync_local_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_store_rows.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_store_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_keeping.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_keeping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_service.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_service.cpp)
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sync_status_usecases.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_status_usecases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_status_notifier.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_status_notifier.cpp)
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sync_held_usecases.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_held_usecases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_held_actions.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_held_actions.cpp)
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kept_projects.h
  ${CMAKE_CURRENT_LIST_DIR}/kept_projects.cpp)
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sync_project_access.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_project_access.cpp)
