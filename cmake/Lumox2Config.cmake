# find_package(Lumox2) gives the imported target Lumox2::Lumox2 (library and header).
include(${CMAKE_CURRENT_LIST_DIR}/Lumox2Targets.cmake)
