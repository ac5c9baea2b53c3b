file(GLOB _db_tables CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tables/*.h")
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/column.h
  ${CMAKE_CURRENT_LIST_DIR}/connection.h
  ${CMAKE_CURRENT_LIST_DIR}/connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/db_errors.h
  ${CMAKE_CURRENT_LIST_DIR}/row.h
  ${CMAKE_CURRENT_LIST_DIR}/row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sql_value.h
  ${CMAKE_CURRENT_LIST_DIR}/sql_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statement.h
  ${CMAKE_CURRENT_LIST_DIR}/statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table.h
  ${CMAKE_CURRENT_LIST_DIR}/table_schema.h
  ${CMAKE_CURRENT_LIST_DIR}/table_schema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writes.h
  ${CMAKE_CURRENT_LIST_DIR}/writes.cpp
  ${_db_tables}
  ${CMAKE_CURRENT_LIST_DIR}/tables/all_tables.cpp)
