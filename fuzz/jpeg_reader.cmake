vl_fuzz_target(jpeg_reader LIBS vl_formats vl_app)
