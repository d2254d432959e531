# Shared helpers for the project's targets and tests.

# Ranks that multi-rank tests run on unless a test names its own.
set(TD_MPI_RANKS 1 2 3 4 CACHE STRING "Rank counts for multi-rank tests")
set(TD_TEST_TIMEOUT 120 CACHE STRING "Seconds before a hung test is killed")
# So that a bare `ctest` works as root too (the scripts set the same). Test
# ranks yield while they wait: ctest runs many MPI jobs at once, and ranks that
# spin on their messages starve the ranks they wait for on a loaded machine.
set(TD_MPI_TEST_ENV "OMPI_ALLOW_RUN_AS_ROOT=1;OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1;OMPI_MCA_mpi_yield_when_idle=1")

# td_library(NAME folder SOURCES ... [HEADERS ...] [DEPS ...])
# One library per layout folder; with no sources it is an interface target so
# that dependants can link it before the folder has code. HEADERS names the
# headers of a header-only library.
# Written afresh at every configure; td_library appends.
file(WRITE ${PROJECT_BINARY_DIR}/header-owners.txt "")
function(td_library name)
  cmake_parse_arguments(A "" "" "SOURCES;HEADERS;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  # A header no source of the library stands beside: the include check
  # (scripts/lib/include-map.sh) reads the owners from this file.
  foreach(h IN LISTS A_HEADERS)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${h})
    file(APPEND ${PROJECT_BINARY_DIR}/header-owners.txt "${rel} ${name}\n")
  endforeach()
endfunction()

# Sanitized code runs several times slower; its tests get three times the
# time before they count as hung.
function(td_sanitized_timeout var)
  if(TD_SANITIZE)
    math(EXPR scaled "${${var}} * 3")
    set(${var} ${scaled} PARENT_SCOPE)
  endif()
endfunction()

# td_test(NAME SOURCES ... DEPS ... [MPI] [RANKS n ...] [TIMEOUT s])
# A GoogleTest executable. Plain tests run once; MPI tests run under mpirun at
# every rank count, each as its own CTest entry NAME.npN.
function(td_test name)
  cmake_parse_arguments(A "MPI" "TIMEOUT" "SOURCES;DEPS;RANKS;LABELS" ${ARGN})
  if(NOT TD_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  if(A_MPI)
    target_link_libraries(${name} PRIVATE ${A_DEPS} td_mpi_gtest_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
  endif()
  set(timeout ${TD_TEST_TIMEOUT})
  if(A_TIMEOUT)
    set(timeout ${A_TIMEOUT})
  endif()
  td_sanitized_timeout(timeout)
  if(A_MPI)
    set(ranks ${TD_MPI_RANKS})
    if(A_RANKS)
      set(ranks ${A_RANKS})
    endif()
    foreach(n IN LISTS ranks)
      add_test(NAME ${name}.np${n}
               COMMAND ${MPIEXEC_EXECUTABLE} --oversubscribe --bind-to none -np ${n}
                       $<TARGET_FILE:${name}>
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}.np${n} PROPERTIES TIMEOUT ${timeout} PROCESSORS ${n}
                           LABELS "mpi;${A_LABELS}" ENVIRONMENT "${TD_MPI_TEST_ENV}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "${A_LABELS}")
  endif()
endfunction()

# td_bench(NAME SOURCES ... DEPS ...): a Google Benchmark program, built, not run by CI.
function(td_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TD_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
