vl_fuzz_target(eps_reader LIBS vl_formats vl_app)
