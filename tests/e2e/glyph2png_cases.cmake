# glyph2png's end-to-end cases (included by CMakeLists.txt in this directory): the converter with no
# display, and its pictures against glyphshow's windows.
if(TARGET glyph2png AND TARGET glyphshow)
  add_e2e_test(SCRIPT glyph2png_e2e.py
    CASES
      AgainstGlyphshow.test_every_example_converts_to_what_glyphshow_shows
      Options.test_output_name_and_scale
      Options.test_double_dash_ends_the_options
      Unwritable.test_output_that_cannot_be_written
      Unwritable.test_read_only_folder
      CommandLine.test_each_command_line
      StandardStreams.test_standard_input_and_output
      StandardStreams.test_a_failed_conversion_writes_nothing_to_standard_output
      OutputRules.test_each_output_rule
      OutputRules.test_a_read_only_target_is_refused_to_a_plain_user
      IndexedColours.test_colour_count_picks_the_colour_type
    TIMEOUT 120)
  add_e2e_test(SCRIPT glyph2png_e2e.py
    CASES
      BrokenFiles.test_each_broken_file_is_converted_or_reported
    TIMEOUT 300)
endif()
