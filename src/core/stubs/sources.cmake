# Least stand-ins for the services and screens of subsystems that later builds bring; each is
# named after the real interface it stands for.
file(GLOB _stub_screens CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/screens/*.qml")
list(APPEND CORE_QML_FILES
  ${CMAKE_CURRENT_LIST_DIR}/PlaceholderScreen.qml
  ${_stub_screens})
