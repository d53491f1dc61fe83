# The installed TovemKV9 library: link TovemKV9::TovemKV9, which carries the
# public header's folder, and call the exports directly.
include(${CMAKE_CURRENT_LIST_DIR}/TovemKV9Targets.cmake)
