# glyphshow's glyph cases (glyphshow_glyphs_e2e.py): what the built-in font puts on screen.
if(TARGET glyphshow)
  add_executable(cp437art cp437art.cpp)
  target_link_libraries(cp437art PRIVATE builtin_font examplegen_pictures project_options)

  set(e2e_environment_before_glyphs "${e2e_environment}")
  list(APPEND e2e_environment CP437ART_BIN=$<TARGET_FILE:cp437art>)
  add_e2e_test(SCRIPT glyphshow_glyphs_e2e.py TIMEOUT 60 CASES
    Glyphs.test_charset_sample_shows_every_glyph_on_8_px_cells
    Glyphs.test_cp437_picture_looks_the_same_in_both_formats
    Screenshot.test_screenshot_helper)
  set(e2e_environment "${e2e_environment_before_glyphs}")
endif()
