# glyphshow's end-to-end cases (included by CMakeLists.txt in this directory).
add_e2e_test(SCRIPT glyphshow_e2e.py
  CASES
    Viewer.test_no_file_prints_usage_and_opens_no_window
    Viewer.test_titles_and_sizes_in_cells
    Viewer.test_cell_size_from_two_pictures
    Viewer.test_same_file_twice_is_shown_twice
    Input.test_key_press_alone_does_not_advance_and_release_does
    Input.test_button_press_advances_and_motion_and_release_do_not
  TIMEOUT 120)
add_e2e_test(SCRIPT glyphshow_e2e.py
  CASES
    BrokenFiles.test_truncated_asc
    BrokenFiles.test_flipped_forged_and_odd_asc
    BrokenFiles.test_truncated_apf
    BrokenFiles.test_flipped_forged_and_odd_apf
  TIMEOUT 300)
