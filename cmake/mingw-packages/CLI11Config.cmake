include(${CMAKE_CURRENT_LIST_DIR}/debian_headers.cmake)
tessaron_debian_headers(CLI11::CLI11 CLI)
