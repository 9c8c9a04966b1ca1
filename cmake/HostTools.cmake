# Generators that run on the build machine while building (factory presets, artwork).
#
# Each is declared in tools/generators/CMakeLists.txt with orvella_host_tool() and listed in
# ORVELLA_HOST_TOOLS below. A native build builds them as ordinary targets; the cross build
# builds them once more with the build machine's compiler in a sub-build
# (<build>/host-tools, configured with ORVELLA_HOST_TOOLS_ONLY) and runs them from there.
set(ORVELLA_HOST_TOOLS orvella_resource_generator orvella_artwork)

if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(ORVELLA_HOST_TOOL_DIR ${CMAKE_BINARY_DIR}/host-tools/bin)
  set(_byproducts)
  foreach(t IN LISTS ORVELLA_HOST_TOOLS)
    list(APPEND _byproducts ${ORVELLA_HOST_TOOL_DIR}/${t})
  endforeach()
  set(_args -DORVELLA_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release -DORVELLA_WERROR=${ORVELLA_WERROR})
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND _args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                      -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(orvella_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
    CMAKE_ARGS ${_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target orvella_host_tools_all
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${_byproducts}
    INSTALL_COMMAND ""
    EXCLUDE_FROM_ALL ON)
else()
  set(ORVELLA_HOST_TOOL_DIR ${CMAKE_BINARY_DIR}/bin)
endif()

# orvella_host_tool(NAME SOURCES src... LIBS lib...): a generator program (native builds only).
function(orvella_host_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT TARGET orvella_host_tools_all)
    add_custom_target(orvella_host_tools_all)
  endif()
  add_dependencies(orvella_host_tools_all ${name})
endfunction()

# orvella_host_tool_path(OUT_PATH OUT_DEPENDS NAME): where a generator is and what a custom
# command that runs it must depend on, in either kind of build.
function(orvella_host_tool_path out_path out_depends name)
  set(${out_path} ${ORVELLA_HOST_TOOL_DIR}/${name} PARENT_SCOPE)
  if(CMAKE_CROSSCOMPILING)
    set(${out_depends} orvella_host_tools ${ORVELLA_HOST_TOOL_DIR}/${name} PARENT_SCOPE)
  else()
    set(${out_depends} ${name} PARENT_SCOPE)
  endif()
endfunction()
