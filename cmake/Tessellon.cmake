# Shared build helpers. Every library target is named after its folder with '/' turned into
# '_' (platform/engine -> platform_engine) and gets the project's warnings.

# -Wconversion as g++ means it for C++: narrowing and float/integer conversions, without the
# signed/unsigned ones that clang adds to it (ids index tables as signed ints throughout; the
# sanitizer run checks the indices themselves).
set(TESSELLON_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
option(TESSELLON_WERROR "Treat warnings as errors (the presets, and so CI, turn it on)" OFF)
if(TESSELLON_WERROR)
  list(APPEND TESSELLON_WARNINGS -Werror)
endif()

if(TESSELLON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer run checks the programmer-error assertions too.
  add_compile_definitions(TESSELLON_ENABLE_ASSERTS)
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
  tessellon_include_root(${name} PUBLIC)
  target_compile_options(${name} PRIVATE ${TESSELLON_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

  # The manifest that scripts/check-includes compares with the includes of the sources.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(relative_sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
    list(APPEND relative_sources ${source})
  endforeach()
  string(JOIN " " deps ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  string(JOIN " " sources ${relative_sources})
  set_property(GLOBAL APPEND PROPERTY TESSELLON_MANIFEST "${name}|${folder}|${deps}|${sources}")
endfunction()

# Gives a library its own folder, and nothing else of the tree, as an include root: a folder
# under the build tree holds a link named like the folder's path ("platform/engine") to the
# folder. Including another library's header then compiles only when that library is linked.
function(tessellon_include_root name scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include_roots/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${name} ${scope} ${root})
endfunction()

# Writes the library manifest once every folder has been added (called at the end of the
# top-level CMakeLists.txt): one library a line, "name|folder|deps|sources".
function(tessellon_write_manifest)
  get_property(lines GLOBAL PROPERTY TESSELLON_MANIFEST)
  string(JOIN "\n" text ${lines})
  file(WRITE ${PROJECT_BINARY_DIR}/library_manifest.txt "${text}\n")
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
