# booktool built profile-guided and optimised across its files at link
# time, on demand (-DBOOKTOOL_PGO=ON, the release-pgo preset): an
# instrumented copy of booktool and of the makers of its inputs is built
# in profile-training/ and run on generated databases and books
# (cmake/train_booktool.cmake); the counts it writes tell the compiler
# which branches and calls are hot. Its import is a fifth quicker so.
# The converter is built as ever.
#
# The copy is made of the targets themselves (cmake/profile_training/),
# in this same configure and build: it has the options and the libraries
# this configure found, so the counts always fit the code they are used
# on, and one build runs it all, within the build's own -j.

option(BOOKTOOL_PGO "Build booktool profile-guided and link-time optimised (g++ release builds)"
  OFF)
if(NOT BOOKTOOL_PGO)
  return()
endif()
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 11
    AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_CROSSCOMPILING
    AND NOT BOOKCONV_SANITIZE AND NOT BOOKCONV_FUZZ))
  message(FATAL_ERROR "BOOKTOOL_PGO needs a native g++ (11 or newer) release build without "
    "sanitizers")
endif()
include(CheckIPOSupported)
check_ipo_supported(RESULT link_time_possible OUTPUT link_time_output)
if(NOT link_time_possible)
  message(FATAL_ERROR "BOOKTOOL_PGO: link-time optimisation is not available: ${link_time_output}")
endif()

set(booktool_optimised chess booktool_lib booktool_commands booktool)
set(training_dir ${PROJECT_BINARY_DIR}/profile-training)
set(profile_dir ${PROJECT_BINARY_DIR}/profile)
set(profile_stamp ${PROJECT_BINARY_DIR}/profile.stamp)

# The instrumented copies: booktool_training and the others, built only
# for the training. A folder of their own, so that the dependency on the
# counts set below on the sources is not theirs.
add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/profile_training ${training_dir} EXCLUDE_FROM_ALL)

set(training_tools booktool database_games legal_book pgn_games)
list(TRANSFORM training_tools PREPEND ${training_dir}/)
add_custom_command(OUTPUT ${profile_stamp}
  COMMAND ${CMAKE_COMMAND} -DTOOLS=${training_dir} -DPROFILE=${profile_dir}
    -DWORK=${training_dir}/work -DSTAMP=${profile_stamp}
    -P ${PROJECT_SOURCE_DIR}/cmake/train_booktool.cmake
  DEPENDS booktool_training database_games_training legal_book_training pgn_games_training
    ${training_tools} ${PROJECT_SOURCE_DIR}/cmake/train_booktool.cmake
  COMMENT "Training booktool for its profile-guided build"
  VERBATIM)
add_custom_target(booktool_profile DEPENDS ${profile_stamp})

# The counts are found by the object files' paths below the build folder,
# the training's renamed by cmake/train_booktool.cmake to the paths here.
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
