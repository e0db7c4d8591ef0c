include(${CMAKE_CURRENT_LIST_DIR}/debian_headers.cmake)
tessaron_debian_headers(nlohmann_json::nlohmann_json nlohmann)
