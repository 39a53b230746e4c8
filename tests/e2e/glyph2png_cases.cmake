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
      Usage.test_usage
      Types.test_a_forced_format_on_standard_input
      Types.test_a_forced_format_is_the_only_one_tried
      Types.test_a_file_that_ends_early_converts_with_one_warning
      Transparency.test_cells_transparent_in_every_layer_get_alpha_zero
      Transparency.test_a_picture_without_transparent_cells_stays_opaque
    TIMEOUT 120)
  add_e2e_test(SCRIPT glyph2png_e2e.py
    CASES
      BrokenFiles.test_each_broken_file_is_converted_or_reported
    TIMEOUT 300)
endif()
