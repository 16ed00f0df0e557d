vl_fuzz_target(bmp_reader LIBS vl_formats vl_app)
