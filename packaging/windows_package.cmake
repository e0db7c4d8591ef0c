# The Windows installer and portable zip: `cpack` in the Windows build folder
# writes Tessaron-<version>-win64.exe, a 64-bit NSIS installer made with
# Debian's makensis from the installer script in packaging/windows/, and
# Tessaron-<version>-win64.zip, both with what `cmake --install` puts in one
# folder: the two programs, README.txt and LICENCE.txt.

# Without the window program (no Dear ImGui sources) there is nothing to pack.
if(NOT TESSARON_BUILD_GUI)
  return()
endif()

# The picture on the installer's first and last pages, drawn by a program
# built for the build machine from the window's icon code.
find_program(HOST_CXX NAMES c++ g++ REQUIRED)
set(installer_dir ${PROJECT_BINARY_DIR}/installer)
set(bitmap_writer ${installer_dir}/write_installer_bitmap)
set(installer_bitmap ${installer_dir}/welcome.bmp)
add_custom_command(
  OUTPUT ${installer_bitmap}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${installer_dir}
  COMMAND ${HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/app/icon/write_installer_bitmap.cpp
          ${PROJECT_SOURCE_DIR}/app/icon/window_icon.cpp -o ${bitmap_writer}
  COMMAND ${bitmap_writer} ${installer_bitmap}
  DEPENDS ${PROJECT_SOURCE_DIR}/app/icon/write_installer_bitmap.cpp ${PROJECT_SOURCE_DIR}/app/icon/little_endian.h
          ${PROJECT_SOURCE_DIR}/app/icon/window_icon.cpp
          ${PROJECT_SOURCE_DIR}/app/icon/window_icon.h ${PROJECT_SOURCE_DIR}/ui/colours.h
  COMMENT "Drawing the installer's picture"
  VERBATIM)
add_custom_target(installer_bitmap ALL DEPENDS ${installer_bitmap})

# The texts with Windows line ends, made again whenever their sources change.
foreach(text README.md:README.txt packaging/debian/copyright:LICENCE.txt)
  string(REPLACE ":" ";" text "${text}")
  list(GET text 0 source)
  list(GET text 1 target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  file(READ ${PROJECT_SOURCE_DIR}/${source} content)
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/package-texts/${target} "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/package-texts/${target} DESTINATION .)
endforeach()

# The packages hold the two programs only, which the build scripts build
# before they pack (with installer_bitmap): packing does not build the test
# suites too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Tessaron)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessaron developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Processor benchmark that renders one fixed image")
set(CPACK_PACKAGE_FILE_NAME Tessaron-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessaron)
# The uninstall key's name; the programs look for the installation folder it
# records (platform/windows/program_folders.cpp).
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tessaron)
set(CPACK_STRIP_FILES ON)

set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
set(CPACK_NSIS_PACKAGE_NAME Tessaron)
set(CPACK_NSIS_DISPLAY_NAME Tessaron)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Read by the installer script: the program's icon, drawn by the build
# (app/windows), the picture above, and the four-part version of the
# installer's own version information.
set(CPACK_TESSARON_ICON ${PROJECT_BINARY_DIR}/app/windows/tessaron.ico)
set(CPACK_TESSARON_BITMAP ${installer_bitmap})
set(CPACK_TESSARON_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)

include(CPack)
