vl_fuzz_target(gif_reader LIBS vl_formats vl_app)
