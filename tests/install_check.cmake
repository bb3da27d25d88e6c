# Installs the build into a fresh prefix, then builds the host in install_host/ outside the tree
# against that prefix, once through find_package and once through pkg-config, and runs both.
foreach(var BUILD_DIR WORK_DIR HOST_DIR GENERATOR CC PKG_CONFIG LIBDIR INCLUDEDIR RUNTIMEDIR)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "install check: ${var} is not set (pkg-config or a C compiler missing?)")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${HOST_DIR}/ DESTINATION ${WORK_DIR}/host)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The library, its header and both package descriptions; nothing of the driver or the tests.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
message("installed: ${installed}")
foreach(f ${INCLUDEDIR}/lumox2.h ${RUNTIMEDIR}/${LIBRARY} ${LIBDIR}/pkgconfig/lumox2.pc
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

function(check_host exe)
  if(EMULATOR)
    # A Windows host finds the DLL beside itself.
    get_filename_component(dir ${exe} DIRECTORY)
    file(COPY ${prefix}/${RUNTIMEDIR}/${LIBRARY} DESTINATION ${dir})
  endif()
  run("running ${exe}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${EMULATOR} ${exe})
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
run("configuring the find_package host" ${CMAKE_COMMAND} -S ${WORK_DIR}/host -B ${WORK_DIR}/cmake ${cfg})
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
