# Runs a host written from the header alone and checks its exit status and its whole output, whose
# first line is the version this build defines.
include(${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake)
run("${HOST}" ${EMULATOR} ${HOST})
string(REPLACE "\r\n" "\n" out "${out}")
set(expected "v${VERSION}\n00 80 3E 01 C9\nSTART\t\tEQU 0x8000\n")
string(APPEND expected "line 2: Symbol 'NOPE' is undefined in \"LD A,NOPE\"\n")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${HOST} printed\n${out}\ninstead of\n${expected}")
endif()
