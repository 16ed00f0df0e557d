vl_fuzz_target(psd_reader LIBS vl_formats vl_app)
