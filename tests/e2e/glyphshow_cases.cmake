# glyphshow's end-to-end cases (included by CMakeLists.txt in this directory).
add_e2e_test(SCRIPT glyphshow_e2e.py
  CASES
    Viewer.test_no_file_prints_usage_and_opens_no_window
    Viewer.test_titles_and_sizes_in_cells
    Viewer.test_each_cell_is_eight_pixels_square
    Viewer.test_same_file_twice_is_shown_twice
    Input.test_key_press_alone_does_not_advance_and_release_does
    Input.test_button_press_advances_and_motion_and_release_do_not
    Signals.test_signals_end_the_wait
    Signals.test_signals_end_a_trial_load_and_leave_no_child
    NoDisplay.test_no_display_ends_with_one_line_and_status_one
    NoDisplay.test_a_windowless_driver_asked_for_still_runs
    ReadOnce.test_a_fifo_written_once_shows_its_picture
    ReadOnce.test_standard_input_from_a_pipe_shows_its_picture
    ReadOnce.test_a_file_rewritten_during_its_trial_load_shows_what_was_read
    Messages.test_each_reason_in_words
    Formats.test_rexpaint_samples_show_their_composited_pictures
    Formats.test_a_name_that_points_to_another_format_shows_the_files_picture
    Formats.test_a_file_that_ends_early_is_shown_with_one_warning
  TIMEOUT 120)
add_e2e_test(SCRIPT glyphshow_e2e.py
  CASES
    ResettingServer.test_every_window_of_every_run_appears
    BrokenFiles.test_truncated_asc
    BrokenFiles.test_flipped_and_forged_asc
    BrokenFiles.test_truncated_apf
    BrokenFiles.test_flipped_and_forged_apf
    BrokenFiles.test_truncated_xp
    BrokenFiles.test_flipped_forged_and_bad_xp
  TIMEOUT 300)
