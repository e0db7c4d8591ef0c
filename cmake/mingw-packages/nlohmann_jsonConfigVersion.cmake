# The version of Debian's nlohmann-json3-dev decides.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake OPTIONAL RESULT_VARIABLE debian_version_file)
if(NOT debian_version_file)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
