# Debian's package files of header-only libraries name /usr/include as their
# include directory. Handed to the MinGW compiler, that directory would put
# glibc's headers before MinGW's own; so the library's folder alone is linked
# into the build tree and named instead.
function(tessaron_debian_headers target folder)
  if(TARGET ${target})
    return()
  endif()
  if(NOT IS_DIRECTORY /usr/include/${folder})
    set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE PARENT_SCOPE)
    set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "/usr/include/${folder} is missing" PARENT_SCOPE)
    return()
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/debian-headers)
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${include_dir}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
endfunction()
