# Least stand-ins for the services of subsystems that later builds bring; each is named after the
# real interface it stands for.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/toast_sink.h
  ${CMAKE_CURRENT_LIST_DIR}/toast_sink.cpp)
