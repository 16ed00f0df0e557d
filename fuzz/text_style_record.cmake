vl_fuzz_target(text_style_record LIBS vl_tools)
