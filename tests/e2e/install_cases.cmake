# The installed programs' end-to-end cases (install_e2e.py): a temporary prefix, each program run
# by its installed name from elsewhere.
if(TARGET frost AND TARGET glyphshow AND TARGET glyph2png)
  list(APPEND e2e_environment CMAKE_COMMAND=${CMAKE_COMMAND} PROJECT_BINARY_DIR=${PROJECT_BINARY_DIR})
  add_e2e_test(SCRIPT install_e2e.py TIMEOUT 120 CASES
    InstalledTest.test_installs_the_programs_and_their_files_only
    InstalledTest.test_frost_opens_its_window_from_another_directory_and_closes_with_status_0
    InstalledTest.test_glyph2png_converts_a_sample_in_the_working_directory
    InstalledTest.test_glyphshow_shows_a_sample_from_another_directory)
endif()
