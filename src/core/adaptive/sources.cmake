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
# The generated QML type registration includes registered headers by their bare file name.
# A deferred call expands its arguments late, so the folder is spelled out now.
cmake_language(EVAL CODE
  "cmake_language(DEFER CALL target_include_directories tovrin_core PRIVATE [[${CMAKE_CURRENT_LIST_DIR}]])")
