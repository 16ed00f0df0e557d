vl_fuzz_target(pict_reader LIBS vl_formats vl_app)
