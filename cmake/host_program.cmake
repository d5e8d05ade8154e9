# tarvo_host_program(<target>): the program exports the host functions the plug-in binds by name,
# as the real host does. On 32-bit Windows the compiler exports a stdcall function under its
# decorated name ("ISBNChkFunc@4"), which the plug-in would not find; --kill-at exports the plain
# name ("ISBNChkFunc"). The functions stay stdcall.
include_guard(GLOBAL)

function(tarvo_host_program target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()
