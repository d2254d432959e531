# Electric-field, full-wave and plasma-term assemblies of the field solver.
target_sources(td_fem PRIVATE BlockAssembly.cpp EFieldAssembly.cpp PlasmaTerms.cpp PlasmaConductivity.cpp
  FullWaveAssembly.cpp)
target_sources(td_fem_binding PRIVATE FullWaveSolve.cpp ResizeMatrices.cpp PlasmaBinding.cpp EFieldSolve.cpp)

td_test(fem_efield_assembly_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/efield_assembly_test.cpp DEPS td_fem td_linalg_testlayouts)
td_test(fem_plasma_terms_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/plasma_terms_test.cpp DEPS td_fem td_linalg_testlayouts)
td_test(fem_plasma_formulation_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/plasma_formulation_test.cpp DEPS td_root td_linalg_testlayouts)
td_test(fem_full_wave_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/full_wave_test.cpp DEPS td_fem td_linalg_testlayouts)
td_test(fem_full_wave_step_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/full_wave_step_test.cpp DEPS td_root td_linalg_testlayouts)
td_test(fem_resize_matrices_test MPI RANKS 1 2 TIMEOUT 120
  SOURCES tests/resize_matrices_test.cpp DEPS td_root td_linalg_testlayouts)
