# A program of the build that the build or a test script runs by its path.
# tessaron_program_path(TARGET VARIABLE) sets VARIABLE to the target's file;
# in a cross build with an emulator, to a script of the same name beside it in
# emulated/ that runs the file under the emulator, so that whatever shows the
# program's name (help2man, a runner's messages) still shows its own.
include_guard(GLOBAL)

function(tessaron_program_path target variable)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(script ${PROJECT_BINARY_DIR}/emulated/${target})
  # One script per program, however many folders ask for it.
  get_property(written GLOBAL PROPERTY tessaron_emulated_${target})
  if(NOT written)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator_words)
    file(GENERATE OUTPUT ${script}
         CONTENT "#!/bin/sh\nexec '${emulator_words}' '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY tessaron_emulated_${target} TRUE)
  endif()
  set(${variable} ${script} PARENT_SCOPE)
endfunction()
