vl_fuzz_target(compound_file LIBS vl_formats vl_app)
