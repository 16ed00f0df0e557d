vl_fuzz_target(refused_file LIBS vl_formats vl_app)
