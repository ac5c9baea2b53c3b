list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vask_enums.h
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_focus_follower.h
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_focus_follower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_return.h
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_return.cpp

  ${CMAKE_CURRENT_LIST_DIR}/load_state.h
  ${CMAKE_CURRENT_LIST_DIR}/load_state.cpp)
file(GLOB _widget_qml CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.qml")
set(_widget_singletons
  ${CMAKE_CURRENT_LIST_DIR}/VaskSheet.qml
  ${CMAKE_CURRENT_LIST_DIR}/VaskDialogs.qml)
list(REMOVE_ITEM _widget_qml ${_widget_singletons})
list(APPEND CORE_QML_FILES ${_widget_qml})
foreach(_singleton IN LISTS _widget_singletons)
  if(EXISTS "${_singleton}")
    list(APPEND CORE_QML_SINGLETONS "${_singleton}")
  endif()
endforeach()
