list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_logger.h
  ${CMAKE_CURRENT_LIST_DIR}/app_logger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toasts.h
  ${CMAKE_CURRENT_LIST_DIR}/toasts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pending_edits.h
  ${CMAKE_CURRENT_LIST_DIR}/pending_edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_in_flight.h
  ${CMAKE_CURRENT_LIST_DIR}/work_in_flight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toast_sink.h
  ${CMAKE_CURRENT_LIST_DIR}/toast_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/links.h
  ${CMAKE_CURRENT_LIST_DIR}/links.cpp
  ${CMAKE_CURRENT_LIST_DIR}/share_origin.h
  ${CMAKE_CURRENT_LIST_DIR}/share_origin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatters.h
  ${CMAKE_CURRENT_LIST_DIR}/formatters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_status_service.h
  ${CMAKE_CURRENT_LIST_DIR}/network_status_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_version.h
  ${CMAKE_CURRENT_LIST_DIR}/app_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wall_clock_ticker.h
  ${CMAKE_CURRENT_LIST_DIR}/wall_clock_ticker.cpp)
list(APPEND CORE_QML_FILES
  ${CMAKE_CURRENT_LIST_DIR}/ToastHost.qml)
