# booktool built profile-guided and optimised across its files at link
# time (g++ release builds): an instrumented copy of the project is built
# in profile-training/ and run on generated databases and books
# (cmake/train_booktool.cmake); the counts it writes tell the compiler
# which branches and calls are hot. Its import is a fifth quicker so.
# The converter is built as ever.
#
# The counts are found by the object files' paths below the build folder,
# which are the same in both builds (-fprofile-prefix-path).

set(booktool_optimised chess booktool_lib booktool_commands booktool)

if(BOOKTOOL_PROFILE_GENERATE)
  # The instrumented build.
  foreach(target ${booktool_optimised})
    target_compile_options(${target} PRIVATE -fprofile-generate=${BOOKTOOL_PROFILE_GENERATE}
      -fprofile-prefix-path=${PROJECT_BINARY_DIR} -fprofile-update=prefer-atomic)
  endforeach()
  # Every program linked with them writes counts.
  target_link_options(chess INTERFACE -fprofile-generate=${BOOKTOOL_PROFILE_GENERATE})
  return()
endif()

set(profile_guided_possible OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 11
    AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_CROSSCOMPILING
    AND NOT BOOKCONV_SANITIZE AND NOT BOOKCONV_FUZZ)
  set(profile_guided_possible ON)
endif()
option(BOOKTOOL_PGO "Build booktool profile-guided and link-time optimised (g++ release builds)"
  ${profile_guided_possible})
if(NOT BOOKTOOL_PGO)
  return()
endif()
if(NOT profile_guided_possible)
  message(FATAL_ERROR "BOOKTOOL_PGO needs a native g++ (11 or newer) release build without "
    "sanitizers")
endif()
include(CheckIPOSupported)
check_ipo_supported(RESULT link_time_possible OUTPUT link_time_output)
if(NOT link_time_possible)
  message(FATAL_ERROR "BOOKTOOL_PGO: link-time optimisation is not available: ${link_time_output}")
endif()

set(training_dir ${PROJECT_BINARY_DIR}/profile-training)
set(profile_dir ${PROJECT_BINARY_DIR}/profile)
set(profile_stamp ${PROJECT_BINARY_DIR}/profile.stamp)
include(ExternalProject)
ExternalProject_Add(booktool_instrumented
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${training_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}" "-DCMAKE_CXX_FLAGS_RELEASE=${CMAKE_CXX_FLAGS_RELEASE}"
    -DBOOKCONV_TESTS=OFF -DBOOKTOOL_PROFILE_GENERATE=${profile_dir}
  INSTALL_COMMAND ""
  # The sources are this project's: its build tells what changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${training_dir}/booktool ${training_dir}/database_games
    ${training_dir}/legal_book ${training_dir}/pgn_games)

add_custom_command(OUTPUT ${profile_stamp}
  COMMAND ${CMAKE_COMMAND} -DTOOLS=${training_dir} -DPROFILE=${profile_dir}
    -DWORK=${training_dir}/work -DSTAMP=${profile_stamp}
    -P ${PROJECT_SOURCE_DIR}/cmake/train_booktool.cmake
  DEPENDS booktool_instrumented ${training_dir}/booktool ${training_dir}/database_games
    ${training_dir}/legal_book ${training_dir}/pgn_games
    ${PROJECT_SOURCE_DIR}/cmake/train_booktool.cmake
  COMMENT "Training booktool for its profile-guided build"
  VERBATIM)
add_custom_target(booktool_profile DEPENDS ${profile_stamp})

set(profile_use -fprofile-use=${profile_dir} -fprofile-prefix-path=${PROJECT_BINARY_DIR}
  # Code the training never ran is optimised as it would be without counts.
  -fprofile-partial-training -Wno-missing-profile)
foreach(target ${booktool_optimised})
  add_dependencies(${target} booktool_profile)
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  # Objects with machine code too: the tests and the benchmark's makers
  # link these libraries without link-time optimisation.
  target_compile_options(${target} PRIVATE ${profile_use} -ffat-lto-objects)
  get_target_property(sources ${target} SOURCES)
  # New counts, new objects.
  set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${profile_stamp})
endforeach()
target_link_options(booktool PRIVATE ${profile_use})
