# Dear ImGui for the window program, as the target dear_imgui. On Linux
# Debian's library with its GLFW and OpenGL 3 back ends. For Windows the same
# version compiled here, with its Win32 and Direct3D 11 back ends, from
# Debian's source package, which tools/fetch-imgui-source.sh unpacks into the
# build folder (TESSARON_IMGUI_SOURCE_DIR): Debian packages no Windows build.
if(WIN32)
  set(src ${TESSARON_IMGUI_SOURCE_DIR})
  if(NOT EXISTS ${src}/imgui.cpp OR NOT EXISTS ${src}/backends/imgui_impl_dx11.cpp)
    message(FATAL_ERROR "No Dear ImGui sources in TESSARON_IMGUI_SOURCE_DIR='${src}': "
                        "run tools/fetch-imgui-source.sh, or configure with -DTESSARON_BUILD_GUI=OFF")
  endif()
  add_library(dear_imgui STATIC
    ${src}/imgui.cpp ${src}/imgui_draw.cpp ${src}/imgui_tables.cpp ${src}/imgui_widgets.cpp
    ${src}/backends/imgui_impl_win32.cpp ${src}/backends/imgui_impl_dx11.cpp)
  target_include_directories(dear_imgui SYSTEM PUBLIC ${src} ${src}/backends)
  target_compile_definitions(dear_imgui PRIVATE UNICODE _UNICODE)
  # Someone else's code, compiled as it is: its warnings are not ours to mend.
  target_compile_options(dear_imgui PRIVATE -w)
  target_link_libraries(dear_imgui PUBLIC d3d11 dxgi d3dcompiler gdi32 dwmapi)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  add_library(dear_imgui INTERFACE)
  target_link_libraries(dear_imgui INTERFACE PkgConfig::IMGUI)
  target_include_directories(dear_imgui INTERFACE ${IMGUI_INCLUDEDIR}/backends)
endif()
