# The two-way record sync: wire format, local sync store, engine and status.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sync_record.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_remote_repository.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_client.cpp)
