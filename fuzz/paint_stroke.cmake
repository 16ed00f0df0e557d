vl_fuzz_target(paint_stroke LIBS vl_tools)
