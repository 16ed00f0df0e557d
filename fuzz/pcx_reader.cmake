vl_fuzz_target(pcx_reader LIBS vl_formats vl_app)
