# The self-contained runner's archive, tessaron-cli-<version>-linux-<arch>.tar.gz
# in the build folder: `cmake --build . --target portable_package` (see
# TESSARON_PORTABLE in CMakeLists.txt; tools/build-portable.sh makes both
# architectures'). One folder of that name holds the runner (stripped), its
# manual page, README.md and LICENCE.

find_program(TAR tar REQUIRED)
set(portable_name tessaron-cli-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(portable_stage ${PROJECT_BINARY_DIR}/portable)
set(portable_folder ${portable_stage}/${portable_name})
set(portable_archive ${PROJECT_BINARY_DIR}/${portable_name}.tar.gz)
if(CMAKE_STRIP)
  set(copy_runner ${CMAKE_STRIP} -o ${portable_folder}/tessaron-cli $<TARGET_FILE:tessaron-cli>)
else()
  set(copy_runner ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tessaron-cli> ${portable_folder}/tessaron-cli)
endif()

add_custom_command(
  OUTPUT ${portable_archive}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${portable_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${portable_folder}
  COMMAND ${copy_runner}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/packaging/tessaron-cli.1 ${portable_folder}/tessaron-cli.1
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${portable_folder}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${portable_folder}/LICENCE
  # The same archive from the same files: no owner names, one order.
  COMMAND ${TAR} --sort=name --owner=0 --group=0 --numeric-owner -C ${portable_stage} -czf ${portable_archive}
          ${portable_name}
  DEPENDS tessaron-cli documentation ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  COMMENT "Packing ${portable_name}.tar.gz"
  VERBATIM)
add_custom_target(portable_package DEPENDS ${portable_archive})
