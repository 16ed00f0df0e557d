vl_fuzz_target(avi_reader LIBS vl_platform)
