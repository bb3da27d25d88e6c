# Installs the build into a fresh prefix, then builds the host in install_host/ outside the tree
# against that prefix, once through find_package and once through pkg-config, and runs both. The
# package version, the pkg-config version and the "--version" answer must be one version; on Linux
# the library carries its versioned SONAME and needs the shared C++ runtime.
foreach(var BUILD_DIR WORK_DIR HOST_DIR GENERATOR LIBDIR INCLUDEDIR RUNTIMEDIR)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "install check: ${var} is not set")
  endif()
endforeach()
# A tool that configuring did not find arrives as <NAME>-NOTFOUND: say which one is missing.
foreach(tool CC PKG_CONFIG READELF)
  if("${${tool}}" STREQUAL "" OR "${${tool}}" MATCHES "-NOTFOUND$")
    if(tool STREQUAL READELF AND EMULATOR)
      continue()
    endif()
    set(what_CC "a C compiler (cc or gcc)")
    set(what_PKG_CONFIG "pkg-config (Debian package pkgconf)")
    set(what_READELF "readelf (Debian package binutils)")
    message(FATAL_ERROR "install check: ${what_${tool}} not found; install it and configure again")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${HOST_DIR}/ DESTINATION ${WORK_DIR}/host)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The library, its header and both package descriptions; nothing of the driver or the tests.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
message("installed: ${installed}")
foreach(f ${INCLUDEDIR}/lumox2.h ${RUNTIMEDIR}/${LIBRARY} ${SONAME_FILE} ${LIBDIR}/pkgconfig/lumox2.pc
          ${LIBDIR}/cmake/Lumox2/Lumox2Config.cmake ${LIBDIR}/cmake/Lumox2/Lumox2ConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(f ${installed})
  if(f MATCHES "Lumox2_test|Test files|lumox_core|gtest|_test")
    message(FATAL_ERROR "installed, but must stay in the build: ${f}")
  endif()
endforeach()

function(run_host exe)
  if(EMULATOR)
    # A Windows host finds the DLL beside itself.
    get_filename_component(dir ${exe} DIRECTORY)
    file(COPY ${prefix}/${RUNTIMEDIR}/${LIBRARY} DESTINATION ${dir})
  endif()
  run("running ${exe}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${EMULATOR} ${exe}
      ${ARGN})
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(check_host exe)
  run_host(${exe})
  if(NOT out MATCHES "^00 80 3E 01 C9\r?\n$")
    message(FATAL_ERROR "${exe} printed '${out}', expected '00 80 3E 01 C9'")
  endif()
  message("${exe}: ${out}")
endfunction()

# find_package: a cross-build roots its package search in the toolchain, so it is given the folder.
set(cfg -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release)
if(MAKE_PROGRAM)
  list(APPEND cfg -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(TOOLCHAIN)
  list(APPEND cfg -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DLumox2_DIR=${prefix}/${LIBDIR}/cmake/Lumox2)
else()
  list(APPEND cfg -DCMAKE_PREFIX_PATH=${prefix})
endif()
if(NOT EXISTS ${prefix}/${LIBDIR}/cmake/Lumox2/Lumox2Config.cmake)
  message(FATAL_ERROR "install check: the CMake package Lumox2Config.cmake was not installed")
endif()
run("configuring the find_package host" ${CMAKE_COMMAND} -S ${WORK_DIR}/host -B ${WORK_DIR}/cmake ${cfg})
string(REGEX MATCH "Lumox2 package version ([^\r\n]*)" found "${out}")
set(cmake_version "${CMAKE_MATCH_1}")
run("building the find_package host" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
check_host(${WORK_DIR}/cmake/host${EXE_SUFFIX})

# pkg-config, looking at this prefix only.
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
run("pkg-config" ${PKG_CONFIG} --cflags --libs lumox2)
string(STRIP "${out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkgconfig)
set(exe ${WORK_DIR}/pkgconfig/host${EXE_SUFFIX})
run("building the pkg-config host" ${CC} -std=c99 -Wall -Wextra -Werror ${WORK_DIR}/host/host.c
    ${flags} ${HOST_LINK_FLAGS} -o ${exe})
check_host(${exe})

# One version: the CMake package's, pkg-config's and the library's own answer.
run("pkg-config --modversion" ${PKG_CONFIG} --modversion lumox2)
string(STRIP "${out}" pc_version)
run_host(${WORK_DIR}/cmake/version${EXE_SUFFIX})
string(STRIP "${out}" answer)
message("versions: package ${cmake_version}, pkg-config ${pc_version}, --version ${answer}")
if(cmake_version STREQUAL "" OR NOT pc_version STREQUAL cmake_version
   OR NOT answer STREQUAL "v${cmake_version}")
  message(FATAL_ERROR "the versions disagree: CMake package '${cmake_version}', pkg-config "
                      "'${pc_version}', \"--version\" '${answer}'")
endif()

# A Linux library as the platform's are: found by its versioned SONAME, on the shared C++ runtime.
if(NOT EMULATOR)
  run("readelf" ${READELF} -d ${prefix}/${LIBDIR}/${LIBRARY})
  string(REGEX MATCH "Library soname: \\[([A-Za-z0-9_.+-]*)\\]" found "${out}")
  set(soname "${CMAKE_MATCH_1}")
  string(REGEX MATCH "^[0-9]+" major "${cmake_version}")
  if(NOT soname STREQUAL "${LIBRARY}.${major}")
    message(FATAL_ERROR "SONAME '${soname}', expected '${LIBRARY}.${major}':\n${out}")
  endif()
  if(NOT out MATCHES "Shared library: \\[libstdc\\+\\+\\.so")
    message(FATAL_ERROR "the library does not need the shared libstdc++:\n${out}")
  endif()
  message("${LIBRARY}: SONAME ${soname}, NEEDED libstdc++")
endif()
