# The Mac backend's sources, read by this folder's CMakeLists.txt and by the
# Apple-target check in tests/apple, which compiles them for a Mac.
set(TAVI_MAC_SOURCES bridge.cpp classes.cpp carbon.cpp mac_platform.cpp desktop_mac.cpp)
list(TRANSFORM TAVI_MAC_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
