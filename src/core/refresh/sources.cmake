list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sync_refresh.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_refresh.cpp)
list(APPEND CORE_QML_FILES
  ${CMAKE_CURRENT_LIST_DIR}/PullToRefresh.qml
  ${CMAKE_CURRENT_LIST_DIR}/RefreshButton.qml)
