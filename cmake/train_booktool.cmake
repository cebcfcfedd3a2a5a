# The training run of a profile-guided build: an instrumented booktool
# (built in TOOLS, with the makers of its inputs) runs the work booktool
# is used for, and its counts, written to PROFILE, tell the compiler of
# the real booktool which branches and calls are hot. The inputs are
# made from fixed seeds, so the counts, and the program built from
# them, are the same on every build.
#
# cmake -DTOOLS=DIR -DPROFILE=DIR -DWORK=DIR -DSTAMP=FILE -P train_booktool.cmake

foreach(variable TOOLS PROFILE WORK STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "train_booktool.cmake: ${variable} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs a command in WORK; its standard output to `out` (a file in WORK)
# where given. A status past 1 (a warning) fails the build: the training
# must do the work it stands for.
function(run out)
  if(out)
    set(output OUTPUT_FILE "${WORK}/${out}")
  else()
    set(output OUTPUT_QUIET)
  endif()
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" ${output}
    ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status MATCHES "^[01]$")
    message(FATAL_ERROR "training: `${ARGN}` failed (${status}):\n${errors}")
  endif()
endfunction()

# The inputs, by the instrumented makers: their counts (they share the
# chess library) are thrown away below, before booktool's run.
run(online.pgn "${TOOLS}/database_games" online 3 1)
run(board.pgn "${TOOLS}/database_games" board 3 2)
run(kelvaran.book "${TOOLS}/legal_book" 2000 99 1)
run(games.pgn "${TOOLS}/pgn_games" 1000 1)
run(match.pgn "${TOOLS}/pgn_games" 1000 2 "${WORK}/kelvaran.book")
file(REMOVE_RECURSE "${PROFILE}")

set(booktool "${TOOLS}/booktool")
# Import above all, as databases are brought in: one thread, so that the
# counts do not hang on how threads were scheduled.
foreach(database online.pgn board.pgn)
  run("" ${booktool} import -q --jobs 1 -o imported.book ${database})
  run("" ${booktool} import -q --jobs 1 --max-ply 16 --min-games 2 -o imported.book ${database})
  run("" ${booktool} import -q --jobs 1 --min-elo 1800 --min-score 40 --max-ply 20
    -o imported.book ${database})
endforeach()
run("" ${booktool} import -q --jobs 1 --variations -o imported.book games.pgn)
# The commands on a book.
run("" ${booktool} check)
run("" ${booktool} check --transpositions)
foreach(format pgn tree epd html)
  run("" ${booktool} export --format ${format} -o exported)
endforeach()
run("" ${booktool} export --format pgn --variations -o exported)
run("" ${booktool} stats)
run("" ${booktool} probe e4)
run("" ${booktool} merge -o merged.book kelvaran.book imported.book)
run("" ${booktool} results --engine Kelvaran -f kelvaran.book match.pgn)

# The output writer draws its temporary files' names at random: its
# counts would differ from one build to the next, and the program with
# them.
file(GLOB random_counts "${PROFILE}/*#output.cpp.gcda")
file(REMOVE ${random_counts})

file(GLOB counts "${PROFILE}/*.gcda")
if(NOT counts)
  message(FATAL_ERROR "training: no counts were written to ${PROFILE}")
endif()
file(TOUCH "${STAMP}")
