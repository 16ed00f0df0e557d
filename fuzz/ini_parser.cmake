vl_fuzz_target(ini_parser LIBS vl_platform)
