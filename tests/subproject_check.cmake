# Copies the host project in subproject_host/ out of the tree, builds it with the library's source
# tree as a subdirectory (GoogleTest and Google Benchmark hidden: an embedded build needs neither)
# and runs it from its own output folder. Installed by default, the host's prefix gets the library
# its program loads and none of the files to build against it; with -DLUMOX_INSTALL=ON it gets all
# that the library's own install (of BUILD_DIR) gives.
foreach(var SOURCE_DIR BUILD_DIR WORK_DIR HOST_DIR GENERATOR BUILD_TYPE BINDIR RUNTIMEDIR LIBRARY)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "subproject check: ${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

# Runs with no LD_LIBRARY_PATH at all, so the host finds the library alone.
function(check_host what exe)
  run("running ${what}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${EMULATOR} ${exe})
  if(NOT out MATCHES "^00 80 3E 01 C9\r?\n$")
    message(FATAL_ERROR "${what} printed '${out}', expected '00 80 3E 01 C9'")
  endif()
  message("${what}: ${out}")
endfunction()

# The prefix's files, relative to it.
function(installed var prefix)
  file(GLOB_RECURSE files RELATIVE ${prefix} ${prefix}/*)
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${HOST_DIR}/ DESTINATION ${WORK_DIR}/host)
set(build ${WORK_DIR}/build)
set(cfg -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DLUMOX2_SOURCE_DIR=${SOURCE_DIR}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
if(MAKE_PROGRAM)
  list(APPEND cfg -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(TOOLCHAIN)
  list(APPEND cfg -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run("configuring the embedding host" ${CMAKE_COMMAND} -S ${WORK_DIR}/host -B ${build} ${cfg})
run("building the embedding host" ${CMAKE_COMMAND} --build ${build})

# The library lies beside the host in the folder the host chose, and the host starts from there.
if(NOT EXISTS ${build}/out/${LIBRARY})
  message(FATAL_ERROR "${LIBRARY} is not in the host's output folder ${build}/out")
endif()
check_host("the embedding host" ${build}/out/host${EXE_SUFFIX})

# Nothing of the host uses the static core: the build makes no archive but the DLL's import library.
file(GLOB_RECURSE archives ${build}/*.a ${build}/*.lib)
list(FILTER archives EXCLUDE REGEX "\\.dll\\.a$")
if(archives)
  message(FATAL_ERROR "the embedding host's build made static archives: ${archives}")
endif()

# By default: the host and the library it loads, no header, CMake package, pkg-config file,
# namelink or import library.
set(prefix ${WORK_DIR}/prefix)
run("installing the embedding host" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
installed(files ${prefix})
set(expected ${BINDIR}/host${EXE_SUFFIX} ${RUNTIMEDIR}/${LIBRARY} ${SONAME_FILE})
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the embedding host installed '${files}', expected '${expected}'")
endif()
message("installed by default: ${files}")
# Installed, the host still finds the library (a Windows host beside itself).
check_host("the installed embedding host" ${prefix}/${BINDIR}/host${EXE_SUFFIX})

# With LUMOX_INSTALL: the host and every file of the library's own install.
set(top ${WORK_DIR}/top-prefix)
run("installing the library's build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${top})
installed(expected ${top})
list(APPEND expected ${BINDIR}/host${EXE_SUFFIX})
list(SORT expected)
run("configuring the embedding host with LUMOX_INSTALL" ${CMAKE_COMMAND} -S ${WORK_DIR}/host -B ${build}
    -DLUMOX_INSTALL=ON)
run("building the embedding host with LUMOX_INSTALL" ${CMAKE_COMMAND} --build ${build})
set(prefix ${WORK_DIR}/prefix-dev)
run("installing the embedding host with LUMOX_INSTALL" ${CMAKE_COMMAND} --install ${build}
    --prefix ${prefix})
installed(files ${prefix})
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "with LUMOX_INSTALL the embedding host installed '${files}', expected "
                      "'${expected}'")
endif()
message("installed with LUMOX_INSTALL: ${files}")
check_host("the embedding host installed with LUMOX_INSTALL" ${prefix}/${BINDIR}/host${EXE_SUFFIX})
