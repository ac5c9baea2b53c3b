list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/run_tovrin.h
  ${CMAKE_CURRENT_LIST_DIR}/run_tovrin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_scope.h
  ${CMAKE_CURRENT_LIST_DIR}/app_startup_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/app_startup_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_trace.h
  ${CMAKE_CURRENT_LIST_DIR}/boot_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_steps.h
  ${CMAKE_CURRENT_LIST_DIR}/boot_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/initialize_tovrin.h
  ${CMAKE_CURRENT_LIST_DIR}/initialize_tovrin.cpp)
list(APPEND APP_QML_FILES
  Main.qml
  StartupScreen.qml
  StartupFailure.qml
  StartupSpinner.qml
  TovrinApp.qml)
