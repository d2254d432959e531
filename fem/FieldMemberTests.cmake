# Tests of the materials, sources, results and tracking that the step calls.
td_test(fem_material_update_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/material_update_test.cpp DEPS td_fem td_linalg_testlayouts)
td_test(fem_source_assembly_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/source_assembly_test.cpp DEPS td_fem td_linalg_testlayouts)
td_test(fem_field_results_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/field_results_test.cpp DEPS td_root td_linalg_testlayouts)
td_test(fem_tracking_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/tracking_test.cpp DEPS td_fem td_linalg_testlayouts)
td_test(fem_tracking_step_test MPI RANKS 1 2 3 4 TIMEOUT 120
  SOURCES tests/tracking_step_test.cpp DEPS td_root td_linalg_testlayouts)
