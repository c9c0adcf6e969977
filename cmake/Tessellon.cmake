# Shared build helpers. Every library target is named after its folder with '/' turned into
# '_' (platform/engine -> platform_engine) and gets the project's warnings.

set(TESSELLON_WARNINGS -Wall -Wextra -Wshadow)

if(TESSELLON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# For working on one area while others are mid-edit: only these folders (and test/bench
# folders) are added when the lists are set.
set(TESSELLON_ONLY "" CACHE STRING "Only add these source folders (empty: all)")
set(TESSELLON_ONLY_TESTS "" CACHE STRING "Only add these tests/ and bench/ folders (empty: all)")

function(tessellon_add_folders)
  foreach(folder IN LISTS ARGN)
    if(TESSELLON_ONLY AND NOT folder IN_LIST TESSELLON_ONLY)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# tessellon_library(NAME [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Without SOURCES, every .cpp in the folder is compiled.
function(tessellon_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TESSELLON_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tessellon_test(NAME [SOURCES ...] DEPS ...)
# One GoogleTest binary; without SOURCES every .cpp in the folder is compiled.
function(tessellon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TESSELLON_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
endfunction()

# tessellon_bench(NAME SOURCES ... DEPS ...): a Google Benchmark program.
function(tessellon_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TESSELLON_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds every folder under DIR that has a CMakeLists.txt, looking through folders that have
# none (tests/platform/engine, bench/services/rooms). A folder with its own CMakeLists.txt adds
# its children itself. TESSELLON_ONLY_TESTS filters by the path below DIR ("platform/engine").
function(tessellon_add_mirrored_folders dir)
  set(prefix "${ARGN}")
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(NOT IS_DIRECTORY ${dir}/${child})
      continue()
    endif()
    set(path "${prefix}${child}")
    if(EXISTS ${dir}/${child}/CMakeLists.txt)
      if(TESSELLON_ONLY_TESTS AND NOT path IN_LIST TESSELLON_ONLY_TESTS)
        continue()
      endif()
      add_subdirectory(${dir}/${child})
    else()
      tessellon_add_mirrored_folders(${dir}/${child} "${path}/")
    endif()
  endforeach()
endfunction()
