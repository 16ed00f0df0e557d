vl_fuzz_target(text_layer LIBS vl_tools)
