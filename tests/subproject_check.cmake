# Copies the host project in subproject_host/ out of the tree, builds it with the library's source
# tree as a subdirectory (GoogleTest and Google Benchmark hidden: an embedded build needs neither)
# and runs it.
include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${HOST_DIR}/ DESTINATION ${WORK_DIR}/host)
set(cfg -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DLUMOX2_SOURCE_DIR=${SOURCE_DIR}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
if(MAKE_PROGRAM)
  list(APPEND cfg -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run("configuring the embedding host" ${CMAKE_COMMAND} -S ${WORK_DIR}/host -B ${WORK_DIR}/build ${cfg})
run("building the embedding host" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run("running the embedding host" ${WORK_DIR}/build/host)
if(NOT out MATCHES "^00 80 3E 01 C9\n$")
  message(FATAL_ERROR "the embedding host printed '${out}', expected '00 80 3E 01 C9'")
endif()
message("embedding host: ${out}")
