# The Debian package: `cpack -G DEB` in the build folder writes
# tessaron_<version>_<architecture>.deb with everything `cmake --install` puts
# below /usr. Its run-time dependencies are read from the executables.

set(TESSARON_PACKAGE_MAINTAINER "Tessaron developers <developers@tessaron.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaron)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessaron developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "processor benchmark that renders one fixed image")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaron renders one fixed image of 482 spheres, 1920 x 1080 pixels at 128
samples per pixel, with a small path tracer on every hardware thread, times it
and turns the time into a score. The scene and every random draw are fixed, so
the work is the same on every machine and scores compare directly.

The package holds the window program, tessaron, with its menu entry, and the
headless runner, tessaron-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${TESSARON_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSARON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is for the architecture its programs were built
# for, not the build machine's; dpkg-shlibdeps then reads that architecture's
# libraries, which multiarch installs beside the machine's own.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
# The window's text is set in the system's sans-serif and monospaced faces.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
