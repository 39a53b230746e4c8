# frost's end-to-end cases (frost_e2e.py), each its own CTest test labelled e2e.
if(TARGET frost)
  add_e2e_test(SCRIPT frost_e2e.py TIMEOUT 30 CASES
    FrostWindowTest.test_title_and_size
    FrostStartupFailureTest.test_unknown_video_driver
    FrostStartupFailureTest.test_missing_font
    FrostStartupFailureTest.test_no_display
    FrostRequestedDriverTest.test_windowless_driver_by_name)
  add_e2e_test(SCRIPT frost_e2e.py TIMEOUT 60 CASES
    FrostWindowTest.test_close_exits_zero
    FrostWindowTest.test_signal_exits_zero
    FrostWindowTest.test_display_lost_exits_one
    FrostPlantingTest.test_click_plants_in_cell
    FrostBackspaceTest.test_backspace_turns_black
    FrostResizeTest.test_click_after_resize
    FrostGrowthTest.test_click_grows_then_stops
    FrostScreenshotTest.test_screenshot_helper)
  add_e2e_test(SCRIPT frost_e2e.py TIMEOUT 120 CASES
    FrostPlantingTest.test_drag_plants_along_path
    FrostStormTest.test_storm)
endif()
