# Cross-build for 32-bit Windows with mingw-w64; the tests run under 32-bit wine
# (a prefix made with WINEARCH=win32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LUMOX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
