# What `cmake --install` puts into a prefix: the shared library and, with LUMOX_INSTALL, its
# header, a CMake package (Lumox2::Lumox2) and lumox2.pc. The driver, the static core and the tests
# stay in the build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(Lumox2 INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

if(NOT LUMOX_INSTALL)
  # What an installed program loads, the DLL or the library under its SONAME; not the namelink
  # libLumox2.so nor the import library, which only a build links against.
  install(TARGETS Lumox2
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
  return()
endif()

install(TARGETS Lumox2 EXPORT Lumox2Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/lumox2.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(LUMOX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumox2)
install(EXPORT Lumox2Targets NAMESPACE Lumox2:: DESTINATION ${LUMOX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Lumox2ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/Lumox2Config.cmake
              ${PROJECT_BINARY_DIR}/Lumox2ConfigVersion.cmake
        DESTINATION ${LUMOX_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so `cmake --install --prefix` may move it.
set(LUMOX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH LUMOX_PC_TO_PREFIX /${LUMOX_PC_DIR} /)
string(REGEX REPLACE "/$" "" LUMOX_PC_TO_PREFIX "${LUMOX_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(LUMOX_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(LUMOX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/lumox2.pc.in ${PROJECT_BINARY_DIR}/lumox2.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lumox2.pc DESTINATION ${LUMOX_PC_DIR})
