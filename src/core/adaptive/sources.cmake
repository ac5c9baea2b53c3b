list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vask_layout.h
  ${CMAKE_CURRENT_LIST_DIR}/vask_layout.cpp)
list(APPEND CORE_QML_FILES
  ${CMAKE_CURRENT_LIST_DIR}/VaskConstrainedContent.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskAppBar.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskBackButton.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskScaffold.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskSplitView.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskAdaptiveGrid.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskSurface.qml
  ${CMAKE_CURRENT_LIST_DIR}/SystemBottomInset.qml)
list(APPEND CORE_QML_SINGLETONS
  ${CMAKE_CURRENT_LIST_DIR}/FloatingNavChrome.qml)
