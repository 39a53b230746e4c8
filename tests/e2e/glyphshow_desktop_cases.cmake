# glyphshow's end-to-end cases on a desktop (included by CMakeLists.txt in this directory). The same
# test runs under several window managers, so each name keeps its class.
set(glyphshow_desktop_cases
  NoWindowManager.test_a_window_mapped_over_it_and_removed_leaves_it_as_it_was
  NoWindowManager.test_after_a_resize_the_picture_fills_the_window
  NoWindowManager.test_quick_clicks_advance_through_every_file
  NoWindowManager.test_a_key_held_past_its_autorepeat_moves_on_once_at_its_release
  NoWindowManager.test_a_picture_larger_than_the_screen_is_shown_whole_inside_it
  NoWindowManager.test_the_work_area_stated_on_the_screen_bounds_the_window
  Openbox.test_a_window_mapped_over_it_and_removed_leaves_it_as_it_was
  Openbox.test_after_a_resize_the_picture_fills_the_window
  Openbox.test_after_minimise_and_restore_the_picture_is_there
  Openbox.test_quick_clicks_advance_through_every_file
  Openbox.test_a_key_held_past_its_autorepeat_moves_on_once_at_its_release
  Openbox.test_a_picture_larger_than_the_screen_is_shown_whole_inside_it
  Twm.test_a_window_mapped_over_it_and_removed_leaves_it_as_it_was
  Twm.test_after_a_resize_the_picture_fills_the_window
  Twm.test_a_picture_larger_than_the_screen_is_shown_whole_inside_it
  Limits.test_the_largest_picture_is_shown_and_larger_ones_are_refused_in_one_line)
# Under libtcod 1.18 a 1 GB address space holds a small picture's window and not the largest
# one's renderer; libtcod 1.24 with SDL 2.32 makes both within it, so no limit tells them apart.
if(LIBTCOD_VERSION VERSION_LESS 1.19)
  list(APPEND glyphshow_desktop_cases
    Limits.test_a_window_that_cannot_be_made_is_one_line_and_the_next_file_goes_on)
endif()
foreach(case IN LISTS glyphshow_desktop_cases)
  string(REPLACE ".test_" "." short ${case})
  set(name e2e.glyphshow_desktop.${short})
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v glyphshow_desktop_e2e.${case}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 180 ENVIRONMENT "${e2e_environment}")
endforeach()
