# Checks an object file's vector moves: every load or store of an array reached through a pointer
# must be an aligned 16-byte move (MOVAPS), and there must be some. Unaligned or partial moves
# (MOVUPS, MOVLPS, MOVHPS and the like) would hide a misaligned array instead of trapping.
#
#   cmake -DOBJDUMP=<objdump of the toolchain> -DOBJECT=<object file>
#         [-DSTACK_REGISTERS=<list, default %rsp;%esp>] -P check_aligned_moves.cmake
#
# STACK_REGISTERS names the registers through which the code reaches its stack frame.
#
# Left out: the stack frame, where the compiler saves and spills registers as it likes, and the
# object's own constants (addressed from %rip or absolutely), which it may load as it likes.
cmake_minimum_required(VERSION 3.25)
foreach(var OBJDUMP OBJECT)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT STACK_REGISTERS)
  set(STACK_REGISTERS "%rsp;%esp")
endif()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${OBJECT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${OBJECT}: ${errors}")
endif()

set(unaligned movups movupd movdqu lddqu movlps movhps movlpd movhpd movss movsd movq movd)
set(aligned 0)
set(bad "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "  aa:	movups 0x10(%rbp,%rcx,1),%xmm1"
  if(NOT line MATCHES "^ *[0-9a-f]+:\t([a-z0-9]+) +(.*)$")
    continue()
  endif()
  set(mnemonic "${CMAKE_MATCH_1}")
  set(operands "${CMAKE_MATCH_2}")
  # Only moves between a vector register and memory.
  if(NOT operands MATCHES "\\(" OR NOT operands MATCHES "%[xy]mm")
    continue()
  endif()
  string(REGEX REPLACE "^v" "" mnemonic "${mnemonic}")
  string(REGEX MATCH "\\(([^,)]*)" base "${operands}")
  set(base "${CMAKE_MATCH_1}")
  if(base IN_LIST STACK_REGISTERS OR base STREQUAL "%rip")
    continue()
  endif()
  if(mnemonic STREQUAL "movaps")
    math(EXPR aligned "${aligned} + 1")
  elseif(mnemonic IN_LIST unaligned)
    string(APPEND bad "\n  ${line}")
  endif()
endforeach()

if(bad)
  message(FATAL_ERROR "${OBJECT}: moves of memory that are not aligned 16-byte moves:${bad}")
endif()
if(aligned EQUAL 0)
  message(FATAL_ERROR "${OBJECT}: no MOVAPS of memory at all (wrong object file?)")
endif()
message(STATUS "${OBJECT}: ${aligned} aligned moves of memory, no unaligned ones")
