vl_fuzz_target(tiff_reader LIBS vl_formats vl_app)
