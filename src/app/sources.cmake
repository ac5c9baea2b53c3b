list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/run_tovrin.h
  ${CMAKE_CURRENT_LIST_DIR}/run_tovrin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_scope.h
  ${CMAKE_CURRENT_LIST_DIR}/app_startup_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/app_startup_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_close_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/app_close_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_trace.h
  ${CMAKE_CURRENT_LIST_DIR}/boot_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_probe.h
  ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_steps.h
  ${CMAKE_CURRENT_LIST_DIR}/boot_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/initialize_tovrin.h
  ${CMAKE_CURRENT_LIST_DIR}/initialize_tovrin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feature_wiring.h
  ${CMAKE_CURRENT_LIST_DIR}/feature_wiring.cpp)
list(APPEND APP_QML_FILES
  Main.qml
  StartupScreen.qml
  StartupFailure.qml
  TovrinApp.qml)
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_link_receiver.h
  ${CMAKE_CURRENT_LIST_DIR}/app_link_receiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tovrin_app_state.h
  ${CMAKE_CURRENT_LIST_DIR}/tovrin_app_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unclaimed_tap_watcher.h
  ${CMAKE_CURRENT_LIST_DIR}/unclaimed_tap_watcher.cpp)
list(APPEND APP_QML_FILES
  AppTextEditingShortcuts.qml
  AppInteractionBoundary.qml
  RouterView.qml
  RoutePage.qml
  PageNotFound.qml
  AppShell.qml
  FloatingNavChromeScope.qml
  NavigationRail.qml
  RailDestination.qml
  DockedNavBar.qml
  DockedNavDestination.qml
  MeasuredBox.qml)
