# Helpers shared by every folder's CMakeLists.txt.

# orvella_glob_sources(OUT dir...): the *.cpp files of the given folders (relative to the source root).
function(orvella_glob_sources out)
  set(srcs)
  foreach(d IN LISTS ARGN)
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# orvella_library(NAME DIRS dir... [DEPS lib...] [WINDOWS_ONLY])
# One static library from the *.cpp files of the given folders (relative to the source root).
function(orvella_library name)
  cmake_parse_arguments(A "WINDOWS_ONLY" "" "DIRS;DEPS" ${ARGN})
  if(A_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  orvella_glob_sources(srcs ${A_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC orvella_options ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE orvella_options ${A_DEPS})
  endif()
endfunction()

# orvella_test(NAME DIRS dir... LIBS lib... [WINDOWS_ONLY] [DISPLAY] [TIMEOUT s])
# One GoogleTest executable from the *.cpp files of the given folders; one CTest test.
# Under the cross build it runs through wine in the build folder's own prefix.
function(orvella_test name)
  cmake_parse_arguments(A "WINDOWS_ONLY;DISPLAY" "TIMEOUT" "DIRS;LIBS" ${ARGN})
  if(A_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  orvella_glob_sources(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 240)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "${ORVELLA_WINE_ENV}" FAIL_REGULAR_EXPRESSION "${ORVELLA_WINE_FAIL_REGEX}")
  endif()
  if(A_DISPLAY)
    set_tests_properties(${name} PROPERTIES LABELS display RESOURCE_LOCK xdisplay)
  endif()
endfunction()

# Compile options of a library's wide-kernel sources by their names: a file ending in Avx2.cpp is
# built for AVX2, one ending in Avx512.cpp for AVX-512 F and DQ. Fused multiply-adds must not replace
# the kernels' separate operations; the AVX-512 intrinsics header trips a false uninitialised
# warning of this compiler; the Windows stack is 16-byte aligned only, so spilled wide registers
# must not need more.
function(orvella_wide_sources target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    set(options)
    if(source MATCHES "Avx2\\.cpp$")
      set(options -mavx2 -ffp-contract=off)
    elseif(source MATCHES "Avx512\\.cpp$")
      set(options -mavx512f -mavx512dq -ffp-contract=off -Wno-maybe-uninitialized)
    endif()
    if(options)
      if(WIN32)
        list(APPEND options -Wa,-muse-unaligned-vector-move)
      endif()
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${options})
    endif()
  endforeach()
endfunction()
