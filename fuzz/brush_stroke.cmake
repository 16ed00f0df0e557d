vl_fuzz_target(brush_stroke LIBS vl_tools)
